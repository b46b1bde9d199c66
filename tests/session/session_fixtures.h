#pragma once
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "session/journal_format.h"
#include "support/hundredths.h"

namespace tvx::test {

// A temporary folder of its own, removed with everything in it.
struct TempFolder {
    std::filesystem::path dir;
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tvx-journal-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a test folder");
        dir = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(dir, ec);
    }
    std::string operator/(const std::string& name) const { return (dir / name).string(); }
};

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
inline void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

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
inline std::string journalText(const JournalHeader& header, const std::vector<JournalEvent>& events) {
    std::string text = formatHeader(header);
    for (const JournalEvent& e : events) text += formatEvent(e).value() + "\n";
    return text;
}

}  // namespace tvx::test
