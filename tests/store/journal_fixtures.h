#pragma once
#include <signal.h>
#include <sys/resource.h>

#include <string>

#include "store/journal_format.h"
#include "support/files.h"
#include "support/hundredths.h"

namespace tvx::test {

// A race header as a session start at 14:30:14.00 on 2026-12-23 writes it.
inline JournalHeader raceHeader(Hundredths start = Hundredths{5221400}) {
    JournalHeader h;
    h.origin = {2026, 12, 23};
    h.format = "race";
    h.start = start;
    h.snapshot.unitsSign = -1;
    h.snapshot.trackLength = 0.8;
    h.snapshot.modeTag = "race";
    return h;
}

// The header and the events as the writer makes them.
inline std::string journalText(const JournalHeader& header,
                               const std::vector<JournalEvent>& events) {
    std::string text = formatHeader(header);
    for (const JournalEvent& e : events) text += formatEvent(e).value() + "\n";
    return text;
}

// Lets the file grow to `limit` bytes only; writes beyond fail as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit tight = saved_;
        tight.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &tight);
    }
    void lift() { ::setrlimit(RLIMIT_FSIZE, &saved_); }
    ~FileSizeLimit() {
        lift();
        ::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    sighandler_t previous_;
};

}  // namespace tvx::test
