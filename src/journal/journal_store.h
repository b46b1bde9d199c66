#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "journal/journal_file.h"
#include "journal/journal_format.h"

namespace tvx {

// Where the journals live: $XDG_STATE_HOME/torvanex when that is an absolute path, else
// $HOME/.local/state/torvanex; with neither, a one-line problem.
struct StateFolder {
    std::string path;
    std::string problem;
};
StateFolder stateFolderFor(const char* xdgStateHome, const char* home);
StateFolder stateFolderFromEnvironment();

// The id of a session that started at `reading` in the clock frame of `origin`.
std::string sessionIdFor(CalendarDate origin, Hundredths reading);

// Whether session `a` started after session `b`: by the time in their ids, then by their
// number within the same second. The order of the kept sessions, newest first.
bool sessionIdNewer(std::string_view a, std::string_view b);

// One kept session as the folder holds it.
struct SessionInfo {
    std::string id;  // the file name without ".tvj"
    std::string path;
    std::string format;  // from the header; empty when bad
    CalendarDate date;   // the start, from the id
    int hour = 0, minute = 0, second = 0;
    bool finished = false;
    bool locked = false;  // held by a running instance (this one included)
    bool bad = false;
    std::string badReason;
    Hundredths lastReading{};  // the start, or the reading of the last key
    std::size_t keyCount = 0;
};

// The folder of journals: one file ID.tvj a session, mode 0600 in a folder of mode 0700,
// each held with an exclusive lock by the instance that writes it. Every file it touches is
// a regular file named ID.tvj in this folder (no links, no other names), found by name in
// the folder: nothing here writes anywhere else.
class JournalStore {
public:
    // Creates the folder (and its missing parents, mode 0700) and checks that it can be
    // written; problem() says why not.
    explicit JournalStore(std::string folder);
    ~JournalStore();
    JournalStore(const JournalStore&) = delete;
    JournalStore& operator=(const JournalStore&) = delete;

    const std::string& folder() const { return folder_; }
    const std::string& problem() const { return problem_; }  // empty when usable

    struct Opened {
        std::unique_ptr<JournalFile> file;     // locked, appending; null on a problem
        std::optional<ParsedJournal> journal;  // reopen: what the file held
        std::string problem;
    };
    // A new journal named by the header's start (-2, -3 ... when taken), with the header
    // written; a file whose header cannot be written is removed again.
    Opened create(const JournalHeader& header);
    // An unfinished, readable journal of this folder, to carry on after recovery; a torn tail
    // is cut off first so that new lines follow the last complete one.
    Opened reopen(const std::string& path);
    // The content of a journal of this folder, parsed.
    JournalRead load(const std::string& path) const;

    // The kept sessions, newest first.
    std::vector<SessionInfo> list() const;
    // The newest session that is unfinished, not held by any running instance and readable.
    std::optional<SessionInfo> recoveryCandidate() const;
    // Recovery declined: appends "closed" (nothing when already finished). The problem, if any.
    std::optional<std::string> markClosed(const std::string& path);
    // An unreadable journal is renamed to NAME.bad (NAME.2.bad ... when taken), untouched.
    std::optional<std::string> setAside(const std::string& path);

private:
    std::optional<std::string> nameOf(const std::string& path) const;
    std::string pathOf(const std::string& name) const { return folder_ + "/" + name; }

    std::string folder_;
    std::string problem_;
    int dirFd_ = -1;
};

}  // namespace tvx
