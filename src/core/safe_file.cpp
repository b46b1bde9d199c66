#include "core/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace tvx {

namespace {

namespace fs = std::filesystem;

std::string reasonOf(int error) { return std::strerror(error); }

constexpr int kMostLinks = 40;  // as many links as the kernel follows in one path
constexpr std::string_view kTempSuffix = ".tvx-tmp";

// Writes every byte to an open descriptor; the errno of a failure, or 0.
int writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// 0 when the user may write `path` (a file; a folder, to make files in), else the errno.
// Root passes every access() check, so a file or folder whose mode lets nobody write counts
// as write-protected for every user, root included.
int writeRefusal(const std::string& path, const struct stat& st, int accessMode) {
    if ((st.st_mode & 0222) == 0) return EACCES;
    if (::access(path.c_str(), accessMode) != 0) return errno;
    return 0;
}

// Follows `path` through symbolic links to the file they lead to, which need not exist yet;
// `links` counts the links followed. The reason when they cannot be followed.
std::optional<std::string> followLinks(fs::path& path, int& links) {
    for (links = 0;; ++links) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(path, ec))) return std::nullopt;
        if (links == kMostLinks) return reasonOf(ELOOP);
        fs::path to = fs::read_symlink(path, ec);
        if (ec) return ec.message();
        path = to.is_absolute() ? to : path.parent_path() / to;
    }
}

// Gives an open file the room for `size` bytes without changing its length, so that a full
// disk refuses before any of the old text is overwritten. File systems without it skip it.
int reserveRoom(int fd, std::size_t size) {
#ifdef FALLOC_FL_KEEP_SIZE
    if (size > 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
        return errno;
    }
#else
    (void)fd;
    (void)size;
#endif
    return 0;
}

// Writes over an existing file or device as it stands: the file keeps its name, links, owner
// and mode. A regular file gets its room first, is cut to the new length and synced.
std::optional<std::string> writeInPlace(const std::string& path, const std::string& bytes) {
    // Opened without waiting, so a pipe that nobody reads is refused at once.
    int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return reasonOf(errno);
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    int error = regular ? reserveRoom(fd, bytes.size()) : 0;
    if (error == 0) error = writeAll(fd, bytes);
    if (error == 0 && regular && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0)
        error = errno;
    if (error == 0 && regular && ::fsync(fd) != 0 && errno != EINVAL) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) return reasonOf(error);
    return std::nullopt;
}

// The temporary file of a save: hidden beside the report and named after it, so that the next
// save of the same name removes one left behind by a save that was killed half-way.
std::string tempPathFor(const fs::path& target, const fs::path& folder) {
    long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    if (longest <= 0) longest = 255;
    std::string name = "." + target.filename().string();
    const std::size_t room = static_cast<std::size_t>(longest) - kTempSuffix.size();
    if (name.size() > room) name.resize(room);
    return (target.parent_path() / (name + std::string(kTempSuffix))).string();
}

// Makes the new name of a renamed file lasting: the folder itself is synced.
int syncFolder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;  // a folder that cannot be read cannot be synced; the file is in place
    int error = (::fsync(fd) != 0 && errno != EINVAL) ? errno : 0;
    ::close(fd);
    return error;
}

// Writes `bytes` into the temporary file and renames it over `target`, then syncs the folder.
// An old file (`old`) keeps its mode, owner and group; where the new file cannot take them (the
// old one belongs to another user) or cannot be made at all, `inPlace` tells the caller to
// write the old file in place instead. The errno of a failure, or 0; nothing is left behind.
int writeAndRename(const fs::path& target, const fs::path& folder, const std::string& temp,
                   const std::string& bytes, const struct stat* old, bool& inPlace) {
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        inPlace = old != nullptr && (errno == EACCES || errno == EPERM);
        return errno;
    }
    int error = 0;
    struct stat made {};
    if (old != nullptr && ::fstat(fd, &made) == 0 &&
        (made.st_uid != old->st_uid || made.st_gid != old->st_gid) &&
        ::fchown(fd, old->st_uid, old->st_gid) != 0) {
        error = errno;
        inPlace = true;
    }
    if (error == 0 && old != nullptr && ::fchmod(fd, old->st_mode & 07777) != 0) error = errno;
    if (error == 0) error = writeAll(fd, bytes);
    if (error == 0 && ::fsync(fd) != 0 && errno != EINVAL) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        return error;
    }
    return syncFolder(folder);
}

}  // namespace

std::optional<std::string> writeFileSafely(const std::string& path, const std::string& bytes) {
    if (path.empty()) return std::string("no file name was given");
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (fs::is_directory(status)) return std::string("that is a folder, not a file");
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        // A device, terminal or pipe is written as it is; it cannot be replaced by renaming.
        // Judged before the links are followed, as /dev/stdout and /dev/fd/N lead to an open
        // pipe that no path names.
        return writeInPlace(path, bytes);
    }
    fs::path target(path);
    int links = 0;
    if (auto failure = followLinks(target, links)) return failure;
    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    if (!fs::is_directory(folder, ec)) {
        return std::string(links > 0 ? "the link leads into a folder that does not exist"
                                     : "the folder does not exist");
    }

    const std::string temp = tempPathFor(target, folder);
    ::unlink(temp.c_str());  // left by a save that was killed half-way

    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    if (exists) {
        if (int refusal = writeRefusal(target.string(), old, W_OK)) return reasonOf(refusal);
    }
    struct stat dir {};
    int folderRefusal =
        ::stat(folder.c_str(), &dir) == 0 ? writeRefusal(folder.string(), dir, W_OK | X_OK) : errno;
    if (folderRefusal != 0) {
        // No new file may be made beside the report: one that may be written is written in place.
        if (!exists) return reasonOf(folderRefusal);
        return writeInPlace(target.string(), bytes);
    }
    // Renaming would part a file with other names (hard links) from them: written in place.
    if (exists && old.st_nlink > 1) return writeInPlace(target.string(), bytes);

    bool inPlace = false;
    int error = writeAndRename(target, folder, temp, bytes, exists ? &old : nullptr, inPlace);
    if (error == 0) return std::nullopt;
    if (inPlace) return writeInPlace(target.string(), bytes);
    return reasonOf(error);
}

int openEmptyFile(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

}  // namespace tvx
