#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "journal/journal_format.h"

namespace tvx {

// One journal file being written. Every append goes to the file with one write() at once,
// so the lines survive the process being killed right after; a background thread makes them
// durable with fdatasync() as soon as they are written, so the caller never waits for the
// disk.
//
// A write that fails (a full disk, an I/O error, a short write) keeps the unwritten bytes:
// every later append tries them again first, in order, so the file never has a gap and a
// disk that frees up loses nothing. Past 4 MiB kept back, further lines are dropped: what
// was kept back still goes in when it can, so the file ends where the dropping began and
// never has a gap. The reason of the first failure is handed out once.
class JournalFile {
public:
    static constexpr std::size_t kLongestBacklog = 4u << 20;

    // Takes over `fd`, open for writing at the file's end (O_APPEND), locked or not: closing
    // it in the destructor ends any lock. `lastReading` is the latest key reading already in
    // the file; appended key readings never go below it.
    JournalFile(int fd, std::string path, Hundredths lastReading = {});
    ~JournalFile();  // a last try of what was kept back, fdatasync, unlock, close
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;

    // One line (without its line end). True when it, and everything kept back before it, is
    // in the file now.
    bool append(std::string_view line);
    // Whole lines, each with its line end, in one write.
    bool appendText(std::string_view lines);
    // An event as its line. A key reading below the last one is written as the last one (and
    // one past 400 days as 400 days), so the journal always reads back. False, and nothing
    // written, for an event that has no line (formatEvent).
    bool appendEvent(JournalEvent event);

    // True while bytes are kept back after a failed write, or lines were dropped.
    bool failed() const;
    // The reason of the first failure, once; nothing after that or when nothing failed.
    std::optional<std::string> takeProblem();
    // Waits until everything written so far is flushed to disk, at most `limit`.
    bool waitSynced(std::chrono::milliseconds limit);

    const std::string& path() const { return path_; }
    Hundredths lastReading() const { return lastReading_; }
    std::size_t keptBack() const { return pending_.size(); }

private:
    void writePending();
    void noteProblem(const std::string& reason);
    void syncLoop();

    int fd_;
    std::string path_;
    Hundredths lastReading_;
    std::string pending_;  // bytes not yet in the file, in order
    bool dropping_ = false;

    mutable std::mutex mutex_;
    std::condition_variable wake_, synced_;
    std::uint64_t writtenBytes_ = 0, syncedBytes_ = 0;
    bool stop_ = false;
    bool failed_ = false;
    std::optional<std::string> problem_;
    bool problemTaken_ = false;
    std::thread syncer_;
};

}  // namespace tvx
