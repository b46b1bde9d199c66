#include "replay/journal_watch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "store/journal_store.h"

namespace tvx {

namespace {

constexpr std::string_view kSuffix = ".tvj";
constexpr std::uint32_t kFolderEvents = IN_MODIFY | IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                        IN_MOVED_TO | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;

std::optional<std::string> idOfName(std::string_view name) {
    if (name.size() <= kSuffix.size() || !name.ends_with(kSuffix)) return std::nullopt;
    std::string_view id = name.substr(0, name.size() - kSuffix.size());
    if (!isSessionId(id)) return std::nullopt;
    return std::string(id);
}

}  // namespace

FolderWatch::FolderWatch(std::string folder) : folder_(std::move(folder)) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    retry();
}

FolderWatch::~FolderWatch() {
    if (fd_ >= 0) ::close(fd_);
}

bool FolderWatch::retry() {
    if (fd_ < 0) return false;
    for (int round = 0; watch_ < 0 && round < 64; ++round) {
        watch_ = ::inotify_add_watch(fd_, folder_.c_str(), kFolderEvents | IN_ONLYDIR);
        if (watch_ >= 0) {
            struct stat st {};
            if (::stat(folder_.c_str(), &st) == 0) watched_ = {st.st_dev, st.st_ino};
            break;
        }
        // The nearest folder above that is there; a folder made in it meanwhile is looked at
        // again in the next round, so that none is missed.
        std::string above = folder_;
        int watch = -1;
        while (watch < 0 && above.size() > 1) {
            std::size_t slash = above.rfind('/');
            above = slash == 0 || slash == std::string::npos ? "/" : above.substr(0, slash);
            watch = ::inotify_add_watch(fd_, above.c_str(),
                                        IN_CREATE | IN_MOVED_TO | IN_ONLYDIR | IN_DELETE_SELF);
        }
        if (above_ >= 0 && above_ != watch) ::inotify_rm_watch(fd_, above_);
        above_ = watch;
        if (above == aboveFolder_) break;  // nothing new was made below it
        aboveFolder_ = above;
    }
    if (watch_ >= 0 && above_ >= 0) {
        ::inotify_rm_watch(fd_, above_);
        above_ = -1;
        aboveFolder_.clear();
        listChanged_ = true;  // back: what it holds now is read again
    }
    return watch_ >= 0;
}

bool FolderWatch::drain() {
    if (fd_ < 0) return false;
    alignas(inotify_event) char buf[8192];
    bool any = false;
    for (;;) {
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        any = true;
        for (ssize_t at = 0; at < n;) {
            inotify_event event{};
            std::memcpy(&event, buf + at, sizeof event);
            if (event.mask & IN_Q_OVERFLOW) listChanged_ = true;
            if (event.wd == watch_ && event.len > 0) {
                const std::string_view name(buf + at + sizeof(inotify_event));
                if (auto id = idOfName(name.substr(0, name.find('\0')))) {
                    if (event.mask &
                        (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE))
                        listChanged_ = true;
                    if (event.mask & IN_MODIFY) appended_.insert(*id);
                }
            }
            // The folder is gone, or moved away: its watch has ended.
            if (event.wd == watch_ && (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF))) {
                if ((event.mask & IN_IGNORED) == 0) ::inotify_rm_watch(fd_, watch_);
                watch_ = -1;
                listChanged_ = true;
            }
            if (event.wd == watch_ && (event.mask & IN_CLOSE_WRITE)) writerClosed_ = true;
            if (event.wd == above_ && (event.mask & (IN_IGNORED | IN_DELETE_SELF))) {
                above_ = -1;
                aboveFolder_.clear();
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
        }
    }
    // Removed (or replaced) while held open elsewhere: its watch stays on the old folder.
    if (watch_ >= 0 && any) {
        struct stat st {};
        if (::stat(folder_.c_str(), &st) != 0 || std::pair{st.st_dev, st.st_ino} != watched_) {
            ::inotify_rm_watch(fd_, watch_);
            watch_ = -1;
            listChanged_ = true;
        }
    }
    return any;
}

namespace {

// A file as the kernel's table of locks names it: device major and minor in hexadecimal and
// the inode, without leading zeros ("08:01:123" and "8:1:123" name the same file).
std::string lockKey(const std::string& text) {
    std::string out, part;
    std::istringstream in(text);
    while (std::getline(in, part, ':')) {
        part.erase(0, std::min(part.find_first_not_of('0'), part.size() - 1));
        out += part + ":";
    }
    return out;
}

std::string lockKeyOf(const struct stat& st) {
    std::ostringstream key;
    key << std::hex << major(st.st_dev) << ":" << minor(st.st_dev) << ":" << std::dec << st.st_ino;
    return lockKey(key.str());
}

// The files a writer's exclusive lock holds, from /proc/locks ("1: FLOCK  ADVISORY  WRITE
// 4321 08:01:1234567 0 EOF"; a waiter's line has "->" after the number). Nothing where the
// table cannot be read.
std::optional<std::set<std::string>> writeLockedFiles() {
    std::ifstream locks("/proc/locks");
    if (!locks) return std::nullopt;
    std::set<std::string> held;
    for (std::string line; std::getline(locks, line);) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w.size() >= 6 && w[1] == "FLOCK" && w[3] == "WRITE") held.insert(lockKey(w[5]));
    }
    return held;
}

bool held(const std::string& path, const std::optional<std::set<std::string>>& locked) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    if (locked) return locked->contains(lockKeyOf(st));
    // Without the table, a shared lock that cannot be had says so; it is let go at once.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    bool taken = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return taken;
}

}  // namespace

bool heldByRunningInstance(const std::string& path) { return held(path, writeLockedFiles()); }

JournalTail::JournalTail(std::string path) : path_(std::move(path)) {
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd_ < 0) {
        status_ = Error{Fault::CannotOpenJournal, path_, std::strerror(errno), errno};
        return;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
        status_ = Error{Fault::NotRegularFile, path_, {}};
}

JournalTail::~JournalTail() {
    if (fd_ >= 0) ::close(fd_);
}

bool JournalTail::fail(Error error) {
    if (status_) status_ = std::move(error);
    return false;
}

namespace {

// FNV-1a, carried on over each piece read.
std::uint64_t hashOn(std::uint64_t hash, std::string_view bytes) {
    if (hash == 0) hash = 14695981039346656037ULL;
    for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ULL;
    return hash;
}

}  // namespace

bool JournalTail::readToEnd() {
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(Error{Fault::CannotReadJournal, path_, std::strerror(errno), errno});
        if (n == 0) return true;
        totalBytes_ += static_cast<std::size_t>(n);
        if (totalBytes_ > kLongestJournal) return fail(Error{Fault::TooLarge, path_, {}});
        readHash_ = hashOn(readHash_, std::string_view(buf, static_cast<std::size_t>(n)));
        unread_.append(buf, static_cast<std::size_t>(n));
    }
}

void JournalTail::followWrittenAnew() {
    struct stat open {
    }, named{};
    if (::fstat(fd_, &open) != 0 || open.st_nlink > 0) return;
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return;  // not there (yet): looked for again at the next read
    if (::fstat(fd, &named) != 0 || !S_ISREG(named.st_mode) ||
        static_cast<std::size_t>(named.st_size) < totalBytes_) {
        ::close(fd);  // not yet written whole again
        return;
    }
    // Taken only when it begins with what was read: the same journal, written again.
    std::uint64_t hash = 0;
    std::size_t left = totalBytes_;
    char buf[65536];
    while (left > 0) {
        const ssize_t n = ::read(fd, buf, std::min(left, sizeof buf));
        if (n <= 0) break;
        hash = hashOn(hash, std::string_view(buf, static_cast<std::size_t>(n)));
        left -= static_cast<std::size_t>(n);
    }
    if (left != 0 || hash != readHash_) {
        ::close(fd);
        return;
    }
    ::close(fd_);
    fd_ = fd;
}

bool JournalTail::readMore() {
    if (!status_) return false;
    if (finished_) return true;
    if (!readToEnd()) return false;
    // Its name gone: the file written anew under it, when there is one, is read on.
    const int before = fd_;
    followWrittenAnew();
    if (fd_ != before && !readToEnd()) return false;
    return takeLines();
}

bool JournalTail::takeLines() {
    const std::size_t complete = unread_.rfind('\n');
    if (complete == std::string::npos) return true;
    const std::string_view lines = std::string_view(unread_).substr(0, complete + 1);
    std::vector<JournalEvent> read;
    std::string bad;
    if (!header_) {
        JournalRead whole = parseJournal(lines);
        if (!whole.journal) {
            // A header still being written has no line yet after its settings.
            std::size_t count = 0, at = 0;
            bool pastSettings = false;
            for (std::size_t end; (end = lines.find('\n', at)) != std::string_view::npos;
                 at = end + 1) {
                if (++count > 4 && !lines.substr(at).starts_with("set ")) pastSettings = true;
            }
            if (pastSettings) return fail(Error{Fault::Unreadable, path_, whole.error});
            return true;
        }
        header_ = whole.journal->header;
        headerText_ = formatHeader(*header_);
        lastReading_ = header_->start;
        read = std::move(whole.journal->events);
        if (whole.journal->damaged())
            bad = "a line added to the journal cannot be read: " + whole.journal->damage;
    } else {
        // Each line after the header reads as the journal made of the header and that line,
        // up to one that finishes the session.
        for (std::size_t at = 0, end; (end = lines.find('\n', at)) != std::string_view::npos;
             at = end + 1) {
            JournalRead one =
                parseJournal(headerText_ + std::string(lines.substr(at, end + 1 - at)));
            if (!one.journal || one.journal->damaged()) {
                // The lines before it are kept, as a journal keeps its valid beginning.
                bad = "a line added to the journal cannot be read: " +
                      (one.journal ? one.journal->damage : one.error);
                break;
            }
            for (JournalEvent& e : one.journal->events) read.push_back(std::move(e));
            if (one.journal->finished) break;
        }
    }
    unread_.erase(0, complete + 1);
    for (JournalEvent& e : read) {
        if (e.kind == EventKind::Key) {
            if (e.at < lastReading_)
                return fail(Error{Fault::Unreadable, path_,
                                  "a line added to the journal goes back in time"});
            lastReading_ = e.at;
        }
        endsInKey_ = e.kind == EventKind::Key;
        finished_ = e.finishes();
        events_.push_back(std::move(e));
        if (finished_) break;
    }
    return bad.empty() ? true : fail(Error{Fault::Unreadable, path_, bad});
}

std::optional<std::string> sessionBeingTimed(const std::string& folder,
                                             const std::set<std::string>& skip) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::nullopt;
    std::vector<std::string> ids;
    while (dirent* entry = ::readdir(dir)) {
        if (auto id = idOfName(entry->d_name); id && !skip.contains(*id)) ids.push_back(*id);
    }
    ::closedir(dir);
    std::sort(ids.begin(), ids.end(),
              [](const std::string& a, const std::string& b) { return sessionIdNewer(a, b); });
    const auto locked = writeLockedFiles();  // read once for the whole folder
    for (const std::string& id : ids) {
        std::string path = folder + "/";
        path += id;
        path += kSuffix;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (!held(path, locked)) continue;
        JournalTail tail(path);
        tail.readMore();
        // One being written may not have its header yet: it is the one all the same.
        if (tail.status() && !tail.finished()) return id;
    }
    return std::nullopt;
}

}  // namespace tvx
