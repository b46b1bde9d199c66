#include "store/journal_file.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tvx {

JournalFile::JournalFile(int fd, std::string path, Hundredths lastReading, std::string before,
                         int version)
    : fd_(fd),
      path_(std::move(path)),
      lastReading_(lastReading),
      version_(version),
      text_(std::move(before)) {
    syncer_ = std::thread([this] { syncLoop(); });
}

JournalFile::~JournalFile() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    syncer_.join();
    if (!pending_.empty() && !vanished_) writePending();
    // Closing: a flush that fails now has nobody left to tell, and the lines are in the file.
    ::fdatasync(fd_);
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
}

void JournalFile::noteProblem(Error error) {
    // Called with the mutex held.
    if (!problem_) problem_ = std::move(error);
}

bool JournalFile::nameIsGone() {
    struct stat st {};
    if (vanished_ || ::fstat(fd_, &st) != 0 || st.st_nlink > 0) return vanished_;
    vanished_ = true;
    std::lock_guard lock(mutex_);
    failed_ = true;
    noteProblem({Fault::JournalVanished, path_, {}});
    return true;
}

void JournalFile::writePending() {
    std::size_t before = pending_.size();
    int error = 0;
    while (!pending_.empty()) {
        ssize_t n = ::write(fd_, pending_.data(), pending_.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        pending_.erase(0, static_cast<std::size_t>(n));
    }
    std::size_t done = before - pending_.size();
    {
        std::lock_guard lock(mutex_);
        writtenBytes_ += done;
        failed_ = !pending_.empty() || dropping_;
        if (error != 0) noteProblem({Fault::JournalNotWritten, path_, std::strerror(error)});
    }
    if (done > 0) wake_.notify_one();
}

void JournalFile::dropFromHere() {
    dropping_ = true;
    std::lock_guard lock(mutex_);
    failed_ = true;
}

bool JournalFile::appendText(std::string_view lines) {
    if (nameIsGone()) {
        text_.append(lines);
        return false;
    }
    if (dropping_) {
        // What was kept back still goes in, so the file ends where the dropping began.
        if (!pending_.empty()) writePending();
        return false;
    }
    if (pending_.size() + lines.size() > kLongestBacklog) {
        dropping_ = true;
        std::lock_guard lock(mutex_);
        failed_ = true;
        noteProblem({Fault::BacklogFull, path_, {}});
        return false;
    }
    text_.append(lines);
    pending_.append(lines);
    writePending();
    return pending_.empty();
}

bool JournalFile::append(std::string_view line) {
    if (line.find('\n') != std::string_view::npos) return false;
    std::string text;
    text.reserve(line.size() + 1);
    text.append(line);
    text += '\n';
    return appendText(text);
}

std::optional<std::string> appendedLine(JournalEvent event, Hundredths& lastReading, int version) {
    if (event.kind == EventKind::Key) {
        event.at = std::clamp(event.at, lastReading, snapshot_limits::kLatestReading);
    }
    auto line = formatEvent(event, version);
    if (line && event.kind == EventKind::Key) lastReading = event.at;
    return line;
}

bool JournalFile::appendEvent(JournalEvent event) {
    auto line = appendedLine(std::move(event), lastReading_, version_);
    return line && append(*line);
}

bool JournalFile::failed() const {
    std::lock_guard lock(mutex_);
    return failed_;
}

std::optional<Error> JournalFile::takeProblem() {
    std::lock_guard lock(mutex_);
    if (!problem_ || problemTaken_) return std::nullopt;
    problemTaken_ = true;
    return problem_;
}

bool JournalFile::waitSynced(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    std::uint64_t target = writtenBytes_;
    return synced_.wait_for(lock, limit, [&] { return syncedBytes_ >= target; });
}

void JournalFile::syncLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || writtenBytes_ > syncedBytes_; });
        if (writtenBytes_ <= syncedBytes_) return;  // stopping with nothing left to flush
        std::uint64_t target = writtenBytes_;
        lock.unlock();
        int result = ::fdatasync(fd_);
        int error = result == 0 ? 0 : errno;
        lock.lock();
        // A device or pipe has nothing to flush (EINVAL); any other error is a failure, but
        // the bytes count as handled so that a waiter is not held forever.
        if (error != 0 && error != EINVAL)
            noteProblem({Fault::JournalNotWritten, path_, std::strerror(error)});
        syncedBytes_ = target;
        synced_.notify_all();
    }
}

}  // namespace tvx
