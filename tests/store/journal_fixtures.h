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

// `lines` as this version writes them: each with its checksum and its line end.
inline std::string checkedLines(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (std::string_view line : lines) text += checkedLine(line) + "\n";
    return text;
}

// A journal as a person reads it: each line's checksum taken off (a line without one, or with
// one that does not match, stays as it is).
inline std::string withoutChecksums(std::string_view journal) {
    std::string text;
    for (std::size_t at = 0; at < journal.size();) {
        std::size_t end = journal.find('\n', at);
        if (end == std::string_view::npos) end = journal.size();
        const std::string_view line = journal.substr(at, end - at);
        text += checkedText(line).value_or(line);
        if (end < journal.size()) text += '\n';
        at = end + 1;
    }
    return text;
}

// The header and the events as the writer makes them.
inline std::string journalText(const JournalHeader& header,
                               const std::vector<JournalEvent>& events) {
    std::string text = formatHeader(header);
    for (const JournalEvent& e : events) text += formatEvent(e, header.version).value() + "\n";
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
