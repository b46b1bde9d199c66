#include "journal/journal_store.h"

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

#include "journal/session_formats.h"

namespace tvx {

namespace {

constexpr std::string_view kSuffix = ".tvj";
constexpr int kMostSameSecond = 999;

std::string reasonOf(int error) { return std::strerror(error); }

// A session id's number within its second: 1 for the first, then 2, 3 ...
int sameSecondNumber(std::string_view id) {
    if (id.size() <= 19) return 1;
    return std::atoi(std::string(id.substr(20)).c_str());
}

std::optional<std::string> idOfName(std::string_view name) {
    if (name.size() <= kSuffix.size() || name.substr(name.size() - kSuffix.size()) != kSuffix)
        return std::nullopt;
    std::string_view id = name.substr(0, name.size() - kSuffix.size());
    if (!isSessionId(id)) return std::nullopt;
    return std::string(id);
}

// Reads a regular file's content, at most the journal limit; the reason when it cannot.
std::optional<std::string> readAll(int fd, std::string& out) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return reasonOf(errno);
    if (!S_ISREG(st.st_mode)) return std::string("it is not a regular file");
    if (static_cast<std::uint64_t>(st.st_size) > kLongestJournal)
        return std::string("the journal is larger than 64 MiB");
    out.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return reasonOf(errno);
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
        if (out.size() > kLongestJournal) return std::string("the journal is larger than 64 MiB");
    }
    return std::nullopt;
}

// mkdir -p with mode 0700 for what it creates; the problem as one line.
std::optional<std::string> makeFolders(const std::string& folder) {
    if (folder.empty()) return std::string("no state folder is named");
    auto cannot = [&folder](const std::string& reason) {
        return "cannot create the state folder " + folder + ": " + reason;
    };
    std::size_t pos = 0;
    for (;;) {
        std::size_t slash = folder.find('/', pos + 1);
        std::string prefix = folder.substr(0, slash);
        bool last = slash == std::string::npos;
        if (!prefix.empty() && prefix != "/") {
            if (::mkdir(prefix.c_str(), 0700) == 0) {
                ::chmod(prefix.c_str(), 0700);  // whatever the umask
            } else if (errno == EEXIST) {
                struct stat st {};
                if (::stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                    return cannot(prefix + " is not a folder");
                }
            } else {
                return cannot(reasonOf(errno));
            }
        }
        if (last) return std::nullopt;
        pos = slash;
    }
}

}  // namespace

StateFolder stateFolderFor(const char* xdgStateHome, const char* home) {
    if (xdgStateHome && xdgStateHome[0] == '/')
        return {std::string(xdgStateHome) + "/torvanex", {}};
    if (home && home[0] == '/') return {std::string(home) + "/.local/state/torvanex", {}};
    if (home && home[0] != '\0') return {{}, "sessions are not kept: HOME is not an absolute path"};
    return {{}, "sessions are not kept: no home folder is set (HOME)"};
}

StateFolder stateFolderFromEnvironment() {
    return stateFolderFor(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
}

std::string sessionIdFor(CalendarDate origin, Hundredths reading) {
    using namespace std::chrono;
    const auto day = floor<days>(reading);
    const hh_mm_ss<Seconds> time(floor<Seconds>(reading - day));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s_%02d-%02d-%02d",
                  dateText(addDays(origin, static_cast<long>(day.count()))).c_str(),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return buf;
}

bool sessionIdNewer(std::string_view a, std::string_view b) {
    std::string_view ta = a.substr(0, 19), tb = b.substr(0, 19);
    if (ta != tb) return ta > tb;
    return sameSecondNumber(a) > sameSecondNumber(b);
}

JournalStore::JournalStore(std::string folder) : folder_(std::move(folder)) {
    while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
    if (auto problem = makeFolders(folder_)) {
        problem_ = *problem;
        return;
    }
    dirFd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd_ < 0) {
        problem_ = "cannot open the state folder " + folder_ + ": " + reasonOf(errno);
        return;
    }
    // A real write, as permission bits say nothing for root or a read-only file system.
    std::string probe = folder_ + "/.write-check-XXXXXX";
    int fd = ::mkstemp(probe.data());
    if (fd < 0) {
        problem_ = "cannot write into the state folder " + folder_ + ": " + reasonOf(errno);
        return;
    }
    // A byte too, as a full disk still makes empty files.
    if (::write(fd, "\n", 1) != 1)
        problem_ = "cannot write into the state folder " + folder_ + ": " + reasonOf(errno);
    ::close(fd);
    ::unlink(probe.c_str());
}

JournalStore::~JournalStore() {
    if (dirFd_ >= 0) ::close(dirFd_);
}

std::optional<std::string> JournalStore::nameOf(const std::string& path) const {
    std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string parent = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    if (!idOfName(name) || dirFd_ < 0) return std::nullopt;
    // The same folder, however it is spelled.
    struct stat mine {};
    struct stat theirs {};
    if (::fstat(dirFd_, &mine) != 0 || ::stat(parent.c_str(), &theirs) != 0) return std::nullopt;
    if (mine.st_dev != theirs.st_dev || mine.st_ino != theirs.st_ino) return std::nullopt;
    return name;
}

JournalStore::Opened JournalStore::create(const JournalHeader& header) {
    if (!problem_.empty()) return {nullptr, std::nullopt, problem_};
    if (!isValidDate(header.origin) || header.start < Hundredths{} ||
        header.start > snapshot_limits::kLatestReading || sessionFormat(header.format) == nullptr) {
        return {nullptr, std::nullopt,
                "the session cannot be journaled: its header is out of range"};
    }
    if (auto problem = snapshotProblem(header.snapshot)) {
        return {nullptr, std::nullopt, "the session cannot be journaled: " + *problem};
    }
    const std::string base = sessionIdFor(header.origin, header.start);
    for (int n = 1; n <= kMostSameSecond; ++n) {
        std::string name = base + (n > 1 ? "-" + std::to_string(n) : "") + std::string(kSuffix);
        int fd = ::openat(dirFd_, name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0)
            return {nullptr, std::nullopt,
                    "cannot create a journal in " + folder_ + ": " + reasonOf(errno)};
        ::fchmod(fd, 0600);
        ::flock(fd, LOCK_EX);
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
        auto file = std::make_unique<JournalFile>(fd, pathOf(name), header.start);
        if (!file->appendText(formatHeader(header))) {
            std::string problem = file->takeProblem().value_or("the journal cannot be written");
            file.reset();
            ::unlinkat(dirFd_, name.c_str(), 0);
            return {nullptr, std::nullopt, problem};
        }
        return {std::move(file), std::nullopt, {}};
    }
    return {nullptr, std::nullopt, "cannot create a journal: too many sessions started at " + base};
}

JournalRead JournalStore::load(const std::string& path) const {
    auto name = nameOf(path);
    if (!name) return {std::nullopt, "not a journal of the state folder"};
    int fd = ::openat(dirFd_, name->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return {std::nullopt, "cannot open the journal: " + reasonOf(errno)};
    std::string content;
    auto problem = readAll(fd, content);
    ::close(fd);
    if (problem) return {std::nullopt, *problem};
    return parseJournal(content);
}

JournalStore::Opened JournalStore::reopen(const std::string& path) {
    if (!problem_.empty()) return {nullptr, std::nullopt, problem_};
    auto name = nameOf(path);
    if (!name) return {nullptr, std::nullopt, "not a journal of the state folder"};
    int fd =
        ::openat(dirFd_, name->c_str(), O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return {nullptr, std::nullopt, "cannot open the journal: " + reasonOf(errno)};
    auto fail = [&](std::string problem) {
        ::close(fd);
        return Opened{nullptr, std::nullopt, std::move(problem)};
    };
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return fail("the session is in use by another running instance");
        return fail("cannot lock the journal: " + reasonOf(errno));
    }
    std::string content;
    if (auto problem = readAll(fd, content)) return fail(*problem);
    JournalRead read = parseJournal(content);
    if (!read.journal) return fail(read.error);
    if (read.journal->finished) return fail("the session is finished");
    if (read.journal->tornTail &&
        ::ftruncate(fd, static_cast<off_t>(read.journal->completeBytes)) != 0) {
        return fail("cannot cut the torn last line: " + reasonOf(errno));
    }
    Opened opened;
    opened.file = std::make_unique<JournalFile>(fd, pathOf(*name), read.journal->lastReading);
    opened.journal = std::move(read.journal);
    return opened;
}

std::vector<SessionInfo> JournalStore::list() const {
    std::vector<SessionInfo> sessions;
    if (dirFd_ < 0) return sessions;
    int listFd = ::openat(dirFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return sessions;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return sessions;
    }
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        auto id = idOfName(name);
        if (!id) continue;
        struct stat st {};
        if (::fstatat(dirFd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        SessionInfo info;
        info.id = *id;
        info.path = pathOf(name);
        info.date = *parseDate(info.id.substr(0, 10));
        info.hour = std::atoi(info.id.substr(11, 2).c_str());
        info.minute = std::atoi(info.id.substr(14, 2).c_str());
        info.second = std::atoi(info.id.substr(17, 2).c_str());
        int fd = ::openat(dirFd_, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;  // gone meanwhile, or a link put in its place
        // A shared lock for reading: it fails only while a writer holds its exclusive one.
        if (::flock(fd, LOCK_SH | LOCK_NB) != 0) info.locked = true;
        std::string content;
        auto problem = readAll(fd, content);
        ::close(fd);
        JournalRead read = problem ? JournalRead{std::nullopt, *problem} : parseJournal(content);
        if (read.journal) {
            info.format = read.journal->header.format;
            info.finished = read.journal->finished;
            info.lastReading = read.journal->lastReading;
            for (const auto& e : read.journal->events)
                if (e.kind == EventKind::Key) ++info.keyCount;
        } else if (!info.locked) {
            // A journal being written may be caught mid-line or before its header; only an
            // unheld one is judged.
            info.bad = true;
            info.badReason = read.error;
        }
        sessions.push_back(std::move(info));
    }
    ::closedir(dir);
    std::sort(sessions.begin(), sessions.end(), [](const SessionInfo& a, const SessionInfo& b) {
        return sessionIdNewer(a.id, b.id);
    });
    return sessions;
}

std::optional<SessionInfo> JournalStore::recoveryCandidate() const {
    for (const SessionInfo& s : list()) {
        if (!s.bad && !s.finished && !s.locked) return s;
    }
    return std::nullopt;
}

std::optional<std::string> JournalStore::markClosed(const std::string& path) {
    Opened opened = reopen(path);
    if (!opened.file) {
        if (opened.problem == "the session is finished") return std::nullopt;
        return opened.problem;
    }
    opened.file->appendEvent(JournalEvent::of(EventKind::Closed));
    return opened.file->takeProblem();
}

std::optional<std::string> JournalStore::setAside(const std::string& path) {
    if (!problem_.empty()) return problem_;
    auto name = nameOf(path);
    if (!name) return std::string("not a journal of the state folder");
    int fd = ::openat(dirFd_, name->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return "cannot open the journal: " + reasonOf(errno);
    std::optional<std::string> problem;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        problem = "it is not a regular file";
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        problem = "the session is in use by another running instance";
    } else {
        problem = "cannot set the journal aside: too many set aside under its name";
        for (int n = 1; n <= kMostSameSecond; ++n) {
            std::string target = *name + (n > 1 ? "." + std::to_string(n) : "") + ".bad";
            int moved =
                ::renameat2(dirFd_, name->c_str(), dirFd_, target.c_str(), RENAME_NOREPLACE);
            if (moved != 0 && errno == EINVAL) {
                // A file system without the no-replace rename: look first, then rename.
                struct stat taken {};
                if (::fstatat(dirFd_, target.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
                    errno = EEXIST;
                } else {
                    moved = ::renameat(dirFd_, name->c_str(), dirFd_, target.c_str());
                }
            }
            if (moved == 0) {
                problem.reset();
                break;
            }
            if (errno != EEXIST) {
                problem = "cannot set the journal aside: " + reasonOf(errno);
                break;
            }
        }
    }
    ::close(fd);
    return problem;
}

}  // namespace tvx
