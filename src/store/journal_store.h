#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "store/journal_file.h"
#include "store/journal_format.h"

namespace tvx {

// Where the journals live: $XDG_STATE_HOME/torvanex when that is an absolute path, else
// $HOME/.local/state/torvanex; with neither, the problem.
struct StateFolder {
    std::string path;
    std::optional<Error> problem;
};
StateFolder stateFolderFor(const char* xdgStateHome, const char* home);
StateFolder stateFolderFromEnvironment();

// The journal of session `id` in the state folder `folder`, or in its folder of finished
// journals; nothing when neither holds it. Looks only: writes nothing, as a follower must.
std::optional<std::string> keptJournalPath(const std::string& folder, const std::string& id);

// The id of a session that started at `reading` in the clock frame of `origin`.
std::string sessionIdFor(CalendarDate origin, Hundredths reading);

// Whether session `a` started after session `b`: by the time in their ids, then by their
// number within the same second. The order of the kept sessions, newest first.
bool sessionIdNewer(std::string_view a, std::string_view b);

// One kept session as the folder holds it. A finished journal is known by its last line
// alone (with its summary, when it has one); only one that can be unfinished is read whole.
struct SessionInfo {
    std::string id;  // the file name without ".tvj"
    std::string path;
    std::string format;  // from the header or the summary; empty when not read
    CalendarDate date;   // the start, from the id
    int hour = 0, minute = 0, second = 0;
    bool finished = false;
    bool locked = false;  // held by a running instance (this one included)
    // Its header does not read: set aside at start-up.
    bool bad = false;
    // It cannot be read at all (no permission, a link, a folder): listed, left alone.
    bool unusable = false;
    std::optional<Error> problem;  // why it is bad or unusable
    // Read whole: lines after its valid beginning are left out.
    std::size_t leftOutLines = 0;
    std::string damage;
    // It ends in "next" naming a session whose journal was never made: it can be brought back.
    bool successorMissing = false;
    std::optional<JournalSummary> summary;
    // Finished, but its size is no longer what its summary line says: read whole.
    bool changed = false;
    Hundredths lastReading{};  // when read whole: the start, or the reading of the last key
    std::size_t keyCount = 0;
};

// The file system calls of the store that tests watch or make fail: the folder syncs that
// make a new name lasting, and the creation of a journal file (and of the file that checks
// the folder can be written).
struct StoreSeams {
    std::function<int(int fd)> syncFolder;  // fsync by default
    std::function<int(int dirFd, const char* name, int flags, unsigned mode)>
        createFile;  // openat by default
};
StoreSeams& storeSeams();

// Who uses a store: the timing program writes; every other command only reads, and then
// nothing is made, moved or written in the state folder.
enum class StoreAccess { Write, Read };

// The folder of journals: one file ID.tvj a session, mode 0600 in a folder of mode 0700,
// each held with an exclusive lock by the instance that writes it. Every file it touches is
// a regular file named ID.tvj in this folder (no links, no other names), found by name in
// the folder: nothing here writes anywhere else.
class JournalStore {
public:
    // To write: creates the folder (and its missing parents, mode 0700) and checks that it
    // can be written; problem() says why not. To read: opens what is there, makes nothing (a
    // folder that is not there lists no session); problem() says why it cannot be opened.
    explicit JournalStore(std::string folder, StoreAccess access = StoreAccess::Write);
    ~JournalStore();
    JournalStore(const JournalStore&) = delete;
    JournalStore& operator=(const JournalStore&) = delete;

    const std::string& folder() const { return folder_; }
    const std::optional<Error>& problem() const { return problem_; }  // nothing when usable

    struct Opened {
        std::unique_ptr<JournalFile> file;     // locked, appending
        std::optional<ParsedJournal> journal;  // reopen: what the file held
        std::string keptAs;  // reopen of a damaged journal: the path of its untouched copy
    };
    // A new journal named by the header's start (-2, -3 ... when taken), with the header
    // written; a file whose header cannot be written is removed again. The folder is synced,
    // so the new name outlasts a power cut. A folder removed meanwhile is made again when
    // its parent is there (see usable()).
    Result<Opened> create(const JournalHeader& header);
    // A journal written anew under the name of one whose name is gone (removed with its
    // folder or alone): the folder is made again when it has to be, and `text` written.
    Result<Opened> createAgain(const std::string& id, const std::string& text,
                               Hundredths lastReading, int version = kJournalVersion);
    // An unfinished, readable journal of this folder, to carry on after recovery; a torn tail
    // is cut off first so that new lines follow the last complete one. A damaged one is first
    // copied untouched to NAME.bad (see setAside) and then cut to its valid beginning. With
    // `cutAt`, the journal is cut there (the end of an event), as when it ends in a "next"
    // whose session was never journaled.
    Result<Opened> reopen(const std::string& path, std::optional<std::size_t> cutAt = {});
    // The content of a journal of this folder, parsed.
    Result<ParsedJournal> load(const std::string& path) const;

    // The kept sessions, newest first. With `summaries`, those of the finished folder too,
    // each by its last line; without, only the folder's own: those that can need recovering.
    std::vector<SessionInfo> list(bool summaries = true) const;
    // A finished journal (its last line written) moves into the folder of finished journals,
    // FOLDER/finished, which start-up does not read; the file's path follows it.
    Status retire(JournalFile& file);
    // The same for a finished journal no instance writes (one of an older version); without
    // `sync` the folders are synced by syncFolders() once many are moved.
    Status retire(const std::string& path, bool sync = true);
    void syncFolders();
    // The path of the session `id`, in either folder; nothing when none is kept.
    std::optional<std::string> pathOfId(const std::string& id) const;
    // The folder of finished journals, inside the state folder.
    static constexpr const char* kFinishedFolder = "finished";
    // Of `sessions`, the newest that can be taken up: unfinished (or its successor missing),
    // not held by any running instance, with a header that reads.
    static std::optional<SessionInfo> recoveryCandidate(const std::vector<SessionInfo>& sessions);
    std::optional<SessionInfo> recoveryCandidate() const { return recoveryCandidate(list()); }
    // A journal whose header does not read is renamed to NAME.bad (NAME.2.bad ... when
    // taken), untouched.
    Status setAside(const std::string& path);

private:
    // The folder (its descriptor) and the name of a journal path of either folder.
    std::optional<std::pair<int, std::string>> locate(const std::string& path) const;
    // The name of a journal path of the folder itself.
    std::optional<std::string> nameOf(const std::string& path) const;
    std::string pathOf(const std::string& name) const { return folder_ + "/" + name; }
    std::string finishedPathOf(const std::string& name) const;
    bool taken(const std::string& name) const;  // in either folder
    Status open(bool parents);
    Status openToRead() const;
    // A store that reads looks again for a folder (or finished folder) that was not there,
    // or was removed, when it was opened: the timing program may make it at any time.
    void lookAgain() const;
    // Ready to write: the folder made and opened again when it is gone or was not usable,
    // only the folder itself and only in a parent that is there.
    Status usable();
    Result<Opened> createNamed(const std::string& base, const std::string& text,
                               Hundredths lastReading, int version);
    Result<std::string> keepCopy(const std::string& name, const std::string& content);

    std::string folder_;
    StoreAccess access_;
    std::optional<Error> problem_;
    // Opened again by a reading store's lookAgain(), which only looks.
    mutable int dirFd_ = -1;
    mutable int finishedFd_ = -1;
};

}  // namespace tvx
