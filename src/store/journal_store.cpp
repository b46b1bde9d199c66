/*
 * Keeps session journals as files in one folder, named by session id, and moves finished ones into
 * a folder inside it. The store holds a descriptor for each of the two folders and works relative
 * to them, so a folder removed meanwhile has to be noticed: usable() does that before a journal is
 * created, lookAgain() before a reader lists or looks up. New journals go through createNamed(),
 * which finds a free name, locks the file and writes its first text. reopen() locks, parses and if
 * need be cuts an old one. Paths from callers are tied to one of the folders by locate(), and
 * recoveryCandidate() relies on the order list() gives.
 */
#include "store/journal_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "store/format_names.h"

namespace tvx {

namespace {

constexpr std::string_view kSuffix = ".tvj";
// Bounds the loops that look for a free name: journals of one second, write-check files and ".bad"
// names. When the last number is taken too, the loop gives up with an error instead of running on.
constexpr int kMostSameSecond = 999;

std::string reasonOf(int error) { return std::strerror(error); }

// A session id's number within its second: 1 for the first, then 2, 3 ...
int sameSecondNumber(std::string_view id) {
    // The date and time take 19 characters, then come a dash and the number: "2024-05-01_10-20-30"
    // gives 1, "2024-05-01_10-20-30-12" gives 12, read from character 20 on.
    if (id.size() <= 19) return 1;
    return std::atoi(std::string(id.substr(20)).c_str());
}

std::optional<std::string> idOfName(std::string_view name) {
    // With `<=`, a name that is the suffix alone is refused, as its id would be empty. Names
    // ending in ".bad" fail here too, which keeps set-aside files out of list() and locate().
    if (name.size() <= kSuffix.size() || name.substr(name.size() - kSuffix.size()) != kSuffix)
        return std::nullopt;
    std::string_view id = name.substr(0, name.size() - kSuffix.size());
    if (!isSessionId(id)) return std::nullopt;
    return std::string(id);
}

// Reads a regular file's content, at most the journal limit.
Status readAll(int fd, const std::string& path, std::string& out) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Error{Fault::CannotOpenJournal, path, reasonOf(errno)};
    if (!S_ISREG(st.st_mode)) return Error{Fault::NotRegularFile, path, {}};
    // The size is checked before the reserve below, so an oversized file costs no memory.
    if (static_cast<std::uint64_t>(st.st_size) > kLongestJournal)
        return Error{Fault::TooLarge, path, {}};
    out.clear();
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Error{Fault::CannotOpenJournal, path, reasonOf(errno)};
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        // Checked again while reading, because a file that is still being written can grow past
        // the size fstat gave.
        if (out.size() > kLongestJournal) return Error{Fault::TooLarge, path, {}};
    }
    return {};
}

// The last complete line of an open file, read from its end only; empty when there is none
// within the line limit.
std::string lastLine(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size <= 0) return {};
    const auto size = static_cast<std::size_t>(st.st_size);
    // Room for the longest line, its own newline and the newline before it, which shows where the
    // line begins.
    const std::size_t take = std::min(size, kLongestLine + 2);
    std::string tail(take, '\0');
    // pread leaves the file offset where it was, so list() can call readAll() on the same
    // descriptor afterwards and still start at the first byte.
    ssize_t n = ::pread(fd, tail.data(), take, static_cast<off_t>(size - take));
    if (n != static_cast<ssize_t>(take)) return {};
    // What follows the last newline is a line not fully written and is passed over: in
    // "ab\ncd\nxy" `end` is 5, the newline before it is at 2, and the result is "cd".
    std::size_t end = tail.rfind('\n');
    if (end == std::string::npos) return {};
    std::size_t begin = tail.rfind('\n', end == 0 ? 0 : end - 1);
    if (end == 0) return {};
    if (begin == std::string::npos) {
        if (take < size) return {};  // longer than a line may be
        begin = 0;
    } else {
        ++begin;
    }
    return tail.substr(begin, end - begin);
}

// Why the entry `name` of a folder is no journal to read (a link, a folder, a device), by one
// look that follows no link; nothing for a regular file or one that is gone.
std::optional<Error> entryProblem(int folderFd, const std::string& name, const std::string& path) {
    struct stat st {};
    // Any failure of the look counts as no problem here; the callers open the entry next and
    // report what that open says.
    if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    if (S_ISLNK(st.st_mode)) return Error{Fault::IsSymlink, path, {}};
    if (S_ISDIR(st.st_mode)) return Error{Fault::IsFolder, path, {}};
    if (!S_ISREG(st.st_mode)) return Error{Fault::NotRegularFile, path, {}};
    return std::nullopt;
}

// Syncs a folder, so that the names made in it last; a folder that cannot be opened for it
// has nothing this program can do more.
void syncFolderAt(int dirFd) { storeSeams().syncFolder(dirFd); }
void syncFolderNamed(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    syncFolderAt(fd);
    ::close(fd);
}

// mkdir -p with mode 0700 for what it creates; each new folder's parent is synced, so the new
// name lasts. Without `parents`, only the folder itself is made, in a parent that is there.
Status makeFolders(const std::string& folder, bool parents = true) {
    if (folder.empty()) return Error{Fault::NoFolderNamed, {}, {}};
    const std::size_t lastSlash = folder.rfind('/');
    // With `parents` the walk starts at 0 and makes "/a", "/a/b" and "/a/b/c" in turn. Without it
    // the walk starts at the last slash, finds no further one, and its first prefix is already the
    // whole "/a/b/c".
    std::size_t pos = parents || lastSlash == std::string::npos ? 0 : lastSlash;
    for (;;) {
        std::size_t slash = folder.find('/', pos + 1);
        std::string prefix = folder.substr(0, slash);
        bool last = slash == std::string::npos;
        if (!prefix.empty() && prefix != "/") {
            if (::mkdir(prefix.c_str(), 0700) == 0) {
                ::chmod(prefix.c_str(), 0700);  // whatever the umask
                std::size_t up = prefix.rfind('/');
                syncFolderNamed(up == 0 || up == std::string::npos ? "/" : prefix.substr(0, up));
            } else if (errno == EEXIST) {
                struct stat st {};
                // EEXIST only says that the name is there, whatever it is. stat follows links, so
                // a link to a folder is accepted as that folder.
                if (::stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                    return Error{Fault::FolderIsNoFolder, folder, prefix};
                }
            } else {
                // Without `parents`, a parent that is not there ends here, as mkdir then fails
                // with ENOENT.
                return Error{Fault::CannotCreateFolder, folder, reasonOf(errno)};
            }
        }
        if (last) return {};
        pos = slash;
    }
}

}  // namespace

// One set of calls for the whole process, handed out by reference: what is put in place of the
// real fsync or openat here is used from then on for folder syncs, write checks and new journals.
// keepCopy() does not create its files through it.
StoreSeams& storeSeams() {
    static StoreSeams seams{[](int fd) { return ::fsync(fd); },
                            [](int dirFd, const char* name, int flags, unsigned mode) {
                                return ::openat(dirFd, name, flags, static_cast<mode_t>(mode));
                            }};
    return seams;
}

// A relative XDG_STATE_HOME is passed over as if it were unset, and HOME decides: "state" with
// HOME "/home/a" gives a folder under "/home/a/.local/state". A relative HOME is an error of its
// own, told apart from one that is empty or not set.
StateFolder stateFolderFor(const char* xdgStateHome, const char* home) {
    if (xdgStateHome && xdgStateHome[0] == '/')
        return {std::string(xdgStateHome) + "/torvanex", {}};
    if (home && home[0] == '/') return {std::string(home) + "/.local/state/torvanex", {}};
    if (home && home[0] != '\0') return {{}, Error{Fault::HomeNotAbsolute, {}, {}}};
    return {{}, Error{Fault::NoHome, {}, {}}};
}

StateFolder stateFolderFromEnvironment() {
    return stateFolderFor(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
}

// Works from the folder's name alone, without an open store. lstat makes a link count as present
// even if it points nowhere, and the folder itself is looked at before its finished folder.
std::optional<std::string> keptJournalPath(const std::string& folder, const std::string& id) {
    const std::string name = "/" + id + std::string(kSuffix);
    std::string top = folder;
    top += name;
    std::string finished = folder;
    finished += "/";
    finished += JournalStore::kFinishedFolder;
    finished += name;
    for (const std::string* path : {&top, &finished}) {
        struct stat st {};
        if (::lstat(path->c_str(), &st) == 0) return *path;
    }
    return std::nullopt;
}

std::string sessionIdFor(CalendarDate origin, Hundredths reading) {
    using namespace std::chrono;
    // The reading counts from the start of the origin day, so whole days in it move the date:
    // origin 2024-03-01 with a reading of 1 day, 2 h, 3 min and 4.56 s gives
    // "2024-03-02_02-03-04". Hundredths are dropped, which is why two sessions can share an id and
    // need a number after it.
    const auto day = floor<days>(reading);
    const hh_mm_ss<Seconds> time(floor<Seconds>(reading - day));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s_%02d-%02d-%02d",
                  dateText(addDays(origin, static_cast<long>(day.count()))).c_str(),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return buf;
}

// The first 19 characters have fixed widths with the largest unit first, so comparing them as text
// orders them by time. The number after them has no fixed width and is compared as a number: as
// text, "-10" would come before "-2". Equal ids give false both ways, as std::sort requires.
bool sessionIdNewer(std::string_view a, std::string_view b) {
    std::string_view ta = a.substr(0, 19), tb = b.substr(0, 19);
    if (ta != tb) return ta > tb;
    return sameSecondNumber(a) > sameSecondNumber(b);
}

JournalStore::JournalStore(std::string folder, StoreAccess access)
    : folder_(std::move(folder)), access_(access) {
    while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
    // A constructor has no result to return, so a failure is kept in `problem_`. reopen() and
    // setAside() refuse while it is set; usable() tries to open the folder again and clears it.
    Status opened = access_ == StoreAccess::Write ? open(true) : openToRead();
    if (!opened) problem_ = opened.error();
}

Status JournalStore::openToRead() const {
    // Nothing is made or written: a folder that is not there holds no sessions.
    if (dirFd_ >= 0) ::close(dirFd_);
    if (finishedFd_ >= 0) ::close(finishedFd_);
    // Reset before the open below, which may return early: otherwise the number of a closed
    // descriptor would stay behind, and the system may give that number to another file.
    finishedFd_ = -1;
    dirFd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd_ < 0) {
        if (errno == ENOENT) return {};
        return Error{Fault::CannotOpenFolder, folder_, reasonOf(errno)};
    }
    // May fail without an error to the caller: with -1 the store simply has no finished folder.
    // O_NOFOLLOW refuses a link standing in its place.
    finishedFd_ =
        ::openat(dirFd_, kFinishedFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    return {};
}

// For stores that only read; a writing store checks its folder in usable(), which may also make it
// again.
void JournalStore::lookAgain() const {
    if (access_ != StoreAccess::Read) return;
    // An open descriptor stays valid after its folder is removed, so that it still works proves
    // nothing. A link count of 0 tells that the name is gone.
    auto gone = [](int fd) {
        struct stat st {};
        return fd < 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0;
    };
    // If the opening fails, `dirFd_` stays negative and list() answers with no sessions; the next
    // look tries again.
    if (gone(dirFd_)) {
        (void)openToRead();
    } else if (gone(finishedFd_)) {
        // Reached too when there was no finished folder at the first look, so one made later by a
        // writing instance is picked up.
        if (finishedFd_ >= 0) ::close(finishedFd_);
        finishedFd_ =
            ::openat(dirFd_, kFinishedFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    }
}

// Run before a journal is created. The usual case costs one fstat; only a folder that is gone or
// had a problem is opened again, with the full write check.
Status JournalStore::usable() {
    if (access_ != StoreAccess::Write)
        return Error{Fault::CannotWriteFolder, folder_, reasonOf(EROFS)};
    struct stat st {};
    if (!problem_ && dirFd_ >= 0 && ::fstat(dirFd_, &st) == 0 && st.st_nlink > 0) return {};
    // Gone (removed while the program ran) or not usable before: made again, in a parent that
    // is there, so that a folder on a medium taken away is not made where the medium was.
    if (Status opened = open(false); !opened) {
        problem_ = opened.error();
        return opened;
    }
    problem_.reset();
    return {};
}

// Used at construction with `parents` true and by usable() with false. The finished folder is
// opened even if the byte could not be written, and that failure is returned only at the end.
Status JournalStore::open(bool parents) {
    if (Status made = makeFolders(folder_, parents); !made) return made;
    if (dirFd_ >= 0) ::close(dirFd_);
    dirFd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd_ < 0) return Error{Fault::CannotOpenFolder, folder_, reasonOf(errno)};
    // A real write, as permission bits say nothing for root or a read-only file system; made
    // as a journal is, so that what keeps journals out is met here first.
    std::string probe;
    int fd = -1;
    // A name may be taken by a file left from an earlier run that had the same process number, so
    // the next number is tried; any other failure ends the loop, and errno still holds its reason
    // below.
    for (int n = 0; fd < 0 && n < kMostSameSecond; ++n) {
        probe = ".write-check-" + std::to_string(::getpid()) + "-" + std::to_string(n);
        fd = storeSeams().createFile(dirFd_, probe.c_str(),
                                     O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return Error{Fault::CannotWriteFolder, folder_, reasonOf(errno)};
    // A byte too, as a full disk still makes empty files.
    Status written;
    // The reason is made into text at once, as the close and unlinkat below may change errno.
    if (::write(fd, "\n", 1) != 1)
        written = Error{Fault::CannotWriteFolder, folder_, reasonOf(errno)};
    ::close(fd);
    ::unlinkat(dirFd_, probe.c_str(), 0);
    // The folder of finished journals; without it they stay beside the others (and start-up
    // then reads their last lines).
    if (finishedFd_ >= 0) ::close(finishedFd_);
    // The result is not kept: a folder that exists already makes this fail as well, and the open
    // below shows whether there is one to use.
    if (::mkdirat(dirFd_, kFinishedFolder, 0700) == 0) syncFolderAt(dirFd_);
    finishedFd_ =
        ::openat(dirFd_, kFinishedFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    return written;
}

JournalStore::~JournalStore() {
    if (dirFd_ >= 0) ::close(dirFd_);
    if (finishedFd_ >= 0) ::close(finishedFd_);
}

std::string JournalStore::finishedPathOf(const std::string& name) const {
    return folder_ + "/" + kFinishedFolder + "/" + name;
}

// Looks in both folders, since a journal keeps its name when it is retired. list() asks this to
// learn whether the session named by a "next" line has a journal.
bool JournalStore::taken(const std::string& name) const {
    struct stat st {};
    return ::fstatat(dirFd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 ||
           (finishedFd_ >= 0 &&
            ::fstatat(finishedFd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0);
}

// The folder itself is tried before the finished one. Looking again first lets a reader that has
// been open for long find folders made since.
std::optional<std::string> JournalStore::pathOfId(const std::string& id) const {
    lookAgain();
    const std::string name = id + std::string(kSuffix);
    struct stat st {};
    if (::fstatat(dirFd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return pathOf(name);
    if (finishedFd_ >= 0 && ::fstatat(finishedFd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return finishedPathOf(name);
    return std::nullopt;
}

void JournalStore::syncFolders() {
    // The folder that gains a name in a move is synced before the one that loses it, so the new
    // name is sent to the disk ahead of the removal.
    if (finishedFd_ >= 0) syncFolderAt(finishedFd_);
    if (dirFd_ >= 0) syncFolderAt(dirFd_);
}

// With `sync` false the move is left unsynced, so that several moves can share one syncFolders()
// afterwards.
Status JournalStore::retire(const std::string& path, bool sync) {
    auto located = locate(path);
    // A journal that is already in the finished folder is refused here too, because locate() then
    // answers with the other descriptor.
    if (!located || located->first != dirFd_ || finishedFd_ < 0)
        return Error{Fault::NotInFolder, path, {}};
    const char* name = located->second.c_str();
    // Without RENAME_NOREPLACE a finished journal of the same name would be overwritten without a
    // word.
    int moved = ::renameat2(dirFd_, name, finishedFd_, name, RENAME_NOREPLACE);
    if (moved != 0 && errno == EINVAL) {
        // A file system without the no-replace rename: look first, then rename.
        struct stat there {};
        if (::fstatat(finishedFd_, name, &there, AT_SYMLINK_NOFOLLOW) == 0) {
            // Set by hand so that the error below gives the same reason as the no-replace rename
            // would have.
            errno = EEXIST;
        } else {
            moved = ::renameat(dirFd_, name, finishedFd_, name);
        }
    }
    if (moved != 0) return Error{Fault::CannotSetAside, path, reasonOf(errno)};
    if (sync) syncFolders();
    return {};
}

Status JournalStore::retire(JournalFile& file) {
    Status moved = retire(file.path());
    // The open file goes on under its new name, but the path kept with it does not follow a rename
    // by itself. It is told only after the move succeeded, so a failed move leaves the old path
    // standing.
    if (moved) file.renamed(finishedPathOf(file.path().substr(file.path().rfind('/') + 1)));
    return moved;
}

// Gives the folder's descriptor and the bare name, for calls relative to that folder. Only a
// journal name is accepted, and only its parent folder is looked up: an answer does not mean that
// the file exists.
std::optional<std::pair<int, std::string>> JournalStore::locate(const std::string& path) const {
    std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // "x/a.tvj" has the parent "x", "/a.tvj" has "/", and a bare "a.tvj" has the current folder.
    std::string parent = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    if (!idOfName(name) || dirFd_ < 0) return std::nullopt;
    // The same folder, however it is spelled.
    struct stat theirs {};
    if (::stat(parent.c_str(), &theirs) != 0) return std::nullopt;
    for (int dir : {dirFd_, finishedFd_}) {
        struct stat mine {};
        if (dir >= 0 && ::fstat(dir, &mine) == 0 && mine.st_dev == theirs.st_dev &&
            mine.st_ino == theirs.st_ino)
            return std::pair{dir, name};
    }
    return std::nullopt;
}

// Narrower than locate(): a journal in the finished folder gives nothing, so setAside() leaves
// those where they are.
std::optional<std::string> JournalStore::nameOf(const std::string& path) const {
    auto located = locate(path);
    if (!located || located->first != dirFd_) return std::nullopt;
    return located->second;
}

Result<JournalStore::Opened> JournalStore::create(const JournalHeader& header) {
    // Comes before the header checks, so a folder that cannot be used is reported ahead of a bad
    // header.
    if (Status ready = usable(); !ready) return ready.error();
    if (!isValidDate(header.origin) || header.start < Hundredths{} ||
        header.start > snapshot_limits::kLatestReading || !isFormatName(header.format)) {
        return Error{Fault::HeaderOutOfRange, {}, {}};
    }
    if (Status valid = checkSnapshot(header.snapshot); !valid) {
        return Error{Fault::SnapshotOutOfRange, {}, valid.error().detail};
    }
    return createNamed(sessionIdFor(header.origin, header.start), formatHeader(header),
                       header.start, header.version);
}

Result<JournalStore::Opened> JournalStore::createAgain(const std::string& id,
                                                       const std::string& text,
                                                       Hundredths lastReading, int version) {
    // The folder may be gone with the journal: made again, and opened anew.
    if (Status ready = usable(); !ready) return ready.error();
    // Any number is cut off and the search for a free name starts over: for
    // "2024-05-01_10-20-30-2" it begins at "2024-05-01_10-20-30". The new journal's id can
    // therefore differ from `id`; its path tells which one it got.
    return createNamed(id.substr(0, 19), text, lastReading, version);
}

Result<JournalStore::Opened> JournalStore::createNamed(const std::string& base,
                                                       const std::string& text,
                                                       Hundredths lastReading, int version) {
    for (int n = 1; n <= kMostSameSecond; ++n) {
        // The names tried are the base alone, then base-2, base-3 and so on, in step with
        // sameSecondNumber(), which reads a missing number as 1.
        std::string name = base + (n > 1 ? "-" + std::to_string(n) : "") + std::string(kSuffix);
        // A finished session of the name is in its own folder; the name stays its.
        struct stat finished {};
        if (finishedFd_ >= 0 &&
            ::fstatat(finishedFd_, name.c_str(), &finished, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        // O_EXCL decides between two instances that want the same name: one creates the file, the
        // other gets EEXIST and goes on to the next number.
        int fd = storeSeams().createFile(
            dirFd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW,
            kJournalMode);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return Error{Fault::CannotCreateJournal, folder_, reasonOf(errno)};
        // The mode whatever the umask; a file system that refuses it keeps the one it made.
        (void)::fchmod(fd, kJournalMode);
        // Waits for another instance that took the file meanwhile; it is checked just below.
        (void)::flock(fd, LOCK_EX);
        // Between the creation and the lock another instance may have set the empty file
        // aside: the name must still be this file.
        struct stat mine {};
        struct stat named {};
        if (::fstat(fd, &mine) != 0 ||
            ::fstatat(dirFd_, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            mine.st_ino != named.st_ino || mine.st_dev != named.st_dev) {
            ::close(fd);
            continue;
        }
        // The descriptor is handed to the file object here, which is why the paths after this no
        // longer close it. The object starts with no text, and the append below brings in all of
        // it.
        auto file =
            std::make_unique<JournalFile>(fd, pathOf(name), lastReading, std::string(), version);
        if (!file->appendText(text)) {
            // Taken out before the reset, as the reason is held by the file. The unlink then
            // removes the part-written journal, so it does not turn up in list() as a session.
            Error problem = file->takeProblem().value_or(
                Error{Fault::JournalNotWritten, pathOf(name), "the write was refused"});
            file.reset();
            ::unlinkat(dirFd_, name.c_str(), 0);
            return problem;
        }
        syncFolderAt(dirFd_);
        return Opened{std::move(file), std::nullopt, {}};
    }
    return Error{Fault::TooManyInOneSecond, folder_, base};
}

Result<ParsedJournal> JournalStore::load(const std::string& path) const {
    auto located = locate(path);
    if (!located) return Error{Fault::NotInFolder, path, {}};
    if (auto problem = entryProblem(located->first, located->second, path)) return *problem;
    // O_NONBLOCK keeps the open from waiting if a pipe has taken the name since the look above;
    // readAll() then refuses it by the descriptor itself. No lock is taken, so a journal still
    // being written can be loaded.
    int fd = ::openat(located->first, located->second.c_str(),
                      O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return Error{Fault::CannotOpenJournal, path, reasonOf(errno)};
    std::string content;
    Status readIn = readAll(fd, path, content);
    ::close(fd);
    if (!readIn) return readIn.error();
    JournalRead read = parseJournal(content);
    if (!read.journal) return Error{Fault::Unreadable, path, read.error};
    // Only a journal that ended is set aside as finished.
    read.journal->endLost = located->first == finishedFd_ && !read.journal->finished;
    return std::move(*read.journal);
}

// Writes the content beside the journal as "<name>.bad", then "<name>.2.bad" and so on, never over
// an earlier copy. Returns the path only once the copy is written and synced, since reopen() cuts
// the original after that.
Result<std::string> JournalStore::keepCopy(const std::string& name, const std::string& content) {
    for (int n = 1; n <= kMostSameSecond; ++n) {
        std::string target = name + (n > 1 ? "." + std::to_string(n) : "") + ".bad";
        int out = ::openat(dirFd_, target.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (out < 0 && errno == EEXIST) continue;
        if (out < 0) return Error{Fault::CannotKeepDamaged, pathOf(name), reasonOf(errno)};
        std::size_t done = 0;
        int error = 0;
        while (done < content.size()) {
            ssize_t w = ::write(out, content.data() + done, content.size() - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                // A write that takes nothing sets no errno; it is treated as a full disk, or the
                // loop would never end.
                error = w < 0 ? errno : ENOSPC;
                break;
            }
            done += static_cast<std::size_t>(w);
        }
        // EINVAL means that the file system cannot sync this kind of file, which does not count
        // against the copy.
        if (error == 0 && ::fsync(out) != 0 && errno != EINVAL) error = errno;
        ::close(out);
        if (error != 0) {
            ::unlinkat(dirFd_, target.c_str(), 0);
            return Error{Fault::CannotKeepDamaged, pathOf(name), reasonOf(error)};
        }
        syncFolderAt(dirFd_);
        return pathOf(target);
    }
    return Error{Fault::TooManySetAside, pathOf(name), {}};
}

Result<JournalStore::Opened> JournalStore::reopen(const std::string& path,
                                                  std::optional<std::size_t> cutAt) {
    if (problem_) return *problem_;
    if (auto located = locate(path); located && located->first == finishedFd_)
        return Error{Fault::Finished, path, {}};
    auto name = nameOf(path);
    if (!name) return Error{Fault::NotInFolder, path, {}};
    // O_APPEND matters after the cut below: reading has moved the offset to the old end, and
    // writing from there would leave a gap of zero bytes.
    int fd =
        ::openat(dirFd_, name->c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return Error{Fault::CannotOpenJournal, path, reasonOf(errno)};
    // Closing the descriptor also gives up the lock, so every failure after the open goes through
    // here.
    auto fail = [&](Error problem) -> Result<Opened> {
        ::close(fd);
        return problem;
    };
    // Locked before reading, so that no other instance that takes this lock adds lines between the
    // parse and the cut. LOCK_NB reports a journal in use at once instead of waiting for it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return fail({Fault::InUse, path, {}});
        return fail({Fault::CannotLock, path, reasonOf(errno)});
    }
    std::string content;
    if (Status readIn = readAll(fd, path, content); !readIn) return fail(readIn.error());
    JournalRead read = parseJournal(content);
    if (!read.journal) return fail({Fault::Unreadable, path, read.error});
    ParsedJournal& journal = *read.journal;
    // Bytes past `validBytes` are dropped even without `cutAt`. A `cutAt` beyond them is passed
    // over, and a finished journal is then refused as usual.
    std::size_t keep = journal.validBytes;
    if (cutAt && *cutAt <= keep) {
        // Cut back to an event's end: what follows is left behind with the events after it.
        keep = *cutAt;
        // `eventEnds` and `events` run side by side and must shrink together. With ends at 100,
        // 150 and 200 and a cut at 150, only the last event goes; one that ends exactly at the cut
        // stays.
        while (!journal.eventEnds.empty() && journal.eventEnds.back() > keep) {
            journal.eventEnds.pop_back();
            journal.events.pop_back();
        }
        journal.finished = false;
        journal.summary.reset();
        // Worked out again from the keys that remain, as the old value may belong to a key cut
        // off. With no key left it is the session's start.
        journal.lastReading = journal.header.start;
        for (const JournalEvent& e : journal.events)
            if (e.kind == EventKind::Key) journal.lastReading = e.at;
    } else if (journal.finished) {
        return fail({Fault::Finished, path, {}});
    }
    Opened opened;
    // The copy must be complete before the ftruncate below, which cannot be undone; if it fails,
    // the journal is left as it was.
    if (journal.damaged() || (cutAt && keep < journal.validBytes)) {
        // The journal as it was stays beside the one carried on, untouched.
        Result<std::string> kept = keepCopy(*name, content);
        if (!kept) return fail(kept.error());
        opened.keptAs = *kept;
    }
    if (keep < content.size() && ::ftruncate(fd, static_cast<off_t>(keep)) != 0) {
        return fail({Fault::CannotCut, path, reasonOf(errno)});
    }
    // The text handed to the file object must match what is now on disk, as a journal whose name
    // vanishes is written anew from that text.
    content.resize(keep);
    opened.file = std::make_unique<JournalFile>(fd, pathOf(*name), journal.lastReading,
                                                std::move(content), journal.header.version);
    opened.journal = std::move(read.journal);
    return opened;
}

std::vector<SessionInfo> JournalStore::list(bool summaries) const {
    lookAgain();
    std::vector<SessionInfo> sessions;
    if (dirFd_ < 0) return sessions;
    // The folder's own journals, and with the summaries those of the finished folder too.
    std::vector<std::pair<int, std::string>> names;
    for (int folderFd : {dirFd_, summaries ? finishedFd_ : -1}) {
        if (folderFd < 0) continue;
        // A second descriptor is opened for the listing because closedir closes the one it was
        // given, and `folderFd` must stay open. It also starts at the first entry each time.
        int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (listFd < 0) continue;
        DIR* dir = ::fdopendir(listFd);
        if (!dir) {
            ::close(listFd);
            continue;
        }
        while (dirent* entry = ::readdir(dir)) names.emplace_back(folderFd, entry->d_name);
        ::closedir(dir);
    }
    for (const auto& [folderFd, name] : names) {
        auto id = idOfName(name);
        if (!id) continue;
        SessionInfo info;
        info.id = *id;
        info.path = folderFd == dirFd_ ? pathOf(name) : finishedPathOf(name);
        // idOfName() has accepted the name, so the fields stand at fixed places: the date in
        // characters 0 to 9, the hour at 11, the minute at 14 and the second at 17.
        info.date = *parseDate(info.id.substr(0, 10));
        info.hour = std::atoi(info.id.substr(11, 2).c_str());
        info.minute = std::atoi(info.id.substr(14, 2).c_str());
        info.second = std::atoi(info.id.substr(17, 2).c_str());
        // Moves `info` into the list, so each use must be followed by `continue`.
        auto unusable = [&](Error why) {
            info.unusable = true;
            info.problem = std::move(why);
            sessions.push_back(std::move(info));
        };
        if (auto problem = entryProblem(folderFd, name, info.path)) {
            unusable(std::move(*problem));
            continue;
        }
        int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) {
            if (errno == ENOENT) continue;  // gone meanwhile
            unusable({Fault::CannotOpenJournal, info.path, reasonOf(errno)});
            continue;
        }
        // A finished journal says so in its last line: nothing more of it is read, unless its
        // size is no longer what its summary says it was.
        const std::string last = lastLine(fd);
        JournalClose tail = readTail(last);
        // A session that names a next one without a journal is not counted as finished, which
        // leaves it open to recovery.
        if (tail.ending == JournalEnding::Next)
            info.successorMissing = !taken(tail.next + std::string(kSuffix));
        struct stat st {};
        // The summary's length counts the bytes before its own line: 500 bytes and a summary of 80
        // characters make a file of 581 with the newline. Any other size sends the journal to the
        // full read below.
        if (tail.summary && tail.summary->length && ::fstat(fd, &st) == 0 &&
            static_cast<std::uint64_t>(st.st_size) != *tail.summary->length + last.size() + 1)
            info.changed = true;
        if (tail.ending != JournalEnding::Open && !info.successorMissing && !info.changed) {
            info.finished = true;
            if (tail.summary) {
                info.format = tail.summary->format;
                info.lastReading = tail.summary->last;
                info.summary = std::move(tail.summary);
            }
            ::close(fd);
            sessions.push_back(std::move(info));
            continue;
        }
        // A shared lock for reading: it fails only while a writer holds its exclusive one.
        if (::flock(fd, LOCK_SH | LOCK_NB) != 0) info.locked = true;
        std::string content;
        Status readIn = readAll(fd, info.path, content);
        ::close(fd);
        JournalRead read = readIn ? parseJournal(content) : JournalRead{std::nullopt, {}};
        if (read.journal) {
            // Set aside as finished, so it ended once: cut short since.
            if (folderFd != dirFd_ && !read.journal->finished) info.changed = true;
            info.format = read.journal->header.format;
            info.finished = read.journal->finished && !info.successorMissing;
            info.lastReading = read.journal->lastReading;
            info.leftOutLines = read.journal->leftOutLines;
            info.damage = read.journal->damage;
            info.summary = read.journal->summary;
            // Keys are counted only on this path. A finished journal known by its last line alone
            // has left the loop already, with its count untouched.
            for (const auto& e : read.journal->events)
                if (e.kind == EventKind::Key) ++info.keyCount;
        } else if (!info.locked) {
            // A journal being written may be caught mid-line or before its header; only an
            // unheld one is judged.
            info.bad = true;
            info.problem =
                readIn ? Error{Fault::Unreadable, info.path, read.error} : readIn.error();
        }
        sessions.push_back(std::move(info));
    }
    // Newest first, which recoveryCandidate() depends on.
    std::sort(sessions.begin(), sessions.end(), [](const SessionInfo& a, const SessionInfo& b) {
        return sessionIdNewer(a.id, b.id);
    });
    return sessions;
}

std::optional<SessionInfo> JournalStore::recoveryCandidate(
    const std::vector<SessionInfo>& sessions) {
    // The first match is the newest only if the sessions come in the order of list(). A locked one
    // is in use by a running instance and is left to it.
    for (const SessionInfo& s : sessions) {
        if (!s.bad && !s.unusable && !s.finished && !s.locked) return s;
    }
    return std::nullopt;
}

// Renames a journal within its folder to a ".bad" name, the same names keepCopy() uses, so that it
// no longer counts as a session. Nothing in it is changed.
Status JournalStore::setAside(const std::string& path) {
    if (problem_) return *problem_;
    auto name = nameOf(path);
    if (!name) return Error{Fault::NotInFolder, path, {}};
    int fd = ::openat(dirFd_, name->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return Error{Fault::CannotOpenJournal, path, reasonOf(errno)};
    Status problem;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        problem = Error{Fault::NotRegularFile, path, {}};
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        problem = Error{Fault::InUse, path, {}};
    } else {
        // Stands if the loop runs out of names; a move that works clears it, and a failure other
        // than a taken name replaces it.
        problem = Error{Fault::TooManySetAside, path, {}};
        for (int n = 1; n <= kMostSameSecond; ++n) {
            std::string target = *name + (n > 1 ? "." + std::to_string(n) : "") + ".bad";
            int moved =
                ::renameat2(dirFd_, name->c_str(), dirFd_, target.c_str(), RENAME_NOREPLACE);
            if (moved != 0 && errno == EINVAL) {
                // A file system without the no-replace rename: look first, then rename.
                struct stat taken {};
                if (::fstatat(dirFd_, target.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
                    // Makes the fallback look like a refused no-replace rename, so the check at
                    // the loop's end goes on to the next number.
                    errno = EEXIST;
                } else {
                    moved = ::renameat(dirFd_, name->c_str(), dirFd_, target.c_str());
                }
            }
            if (moved == 0) {
                problem = {};
                syncFolderAt(dirFd_);
                break;
            }
            if (errno != EEXIST) {
                problem = Error{Fault::CannotSetAside, path, reasonOf(errno)};
                break;
            }
        }
    }
    ::close(fd);
    return problem;
}

}  // namespace tvx
