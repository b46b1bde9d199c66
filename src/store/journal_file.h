#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/error.h"
#include "store/journal_format.h"

namespace tvx {

// The line of `event` as a journal of `version` appends it after the key reading
// `lastReading`, which follows it: a key reading below it is written as it (and one past 400
// days as 400 days), so the journal always reads back. Nothing for an event that has no line.
std::optional<std::string> appendedLine(JournalEvent event, Hundredths& lastReading, int version);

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
//
// Each write first looks at the open file's link count: 0 says its name is gone (the file or
// its folder was removed), so the lines would go nowhere a later run finds them. The file
// then takes nothing more and says so (vanished()); everything it was given is in text(), to
// be written into a new journal.
class JournalFile {
public:
    static constexpr std::size_t kLongestBacklog = 4u << 20;

    // Takes over `fd`, open for writing at the file's end (O_APPEND), locked or not: closing
    // it in the destructor ends any lock. `lastReading` is the latest key reading already in
    // the file; appended key readings never go below it.
    // `before` is what the file held when it was opened, for text(). Its lines are written as
    // a journal of `version` writes them (one of an older version carries on in it).
    JournalFile(int fd, std::string path, Hundredths lastReading = {}, std::string before = {},
                int version = kJournalVersion);
    ~JournalFile();  // a last try of what was kept back, fdatasync, unlock, close
    JournalFile(const JournalFile&) = delete;
    JournalFile& operator=(const JournalFile&) = delete;

    // One line (without its line end). True when it, and everything kept back before it, is
    // in the file now.
    bool append(std::string_view line);
    // Whole lines, each with its line end, in one write.
    bool appendText(std::string_view lines);
    // An event as its line (appendedLine). False, and nothing written, for an event that has
    // no line (formatEvent).
    bool appendEvent(JournalEvent event);

    // Takes nothing more from here on, as once lines were dropped: a journal made from a text
    // that already lost lines must not go on past the gap.
    void dropFromHere();
    // Everything given is in the file: nothing kept back, dropped or gone.
    bool whole() const { return pending_.empty() && !dropping_ && !vanished_; }
    // The file was moved (a rename keeps it open): its path is now `path`.
    void renamed(std::string path) { path_ = std::move(path); }
    // True while bytes are kept back after a failed write, or lines were dropped.
    bool failed() const;
    // The reason of the first failure, once; nothing after that or when nothing failed.
    std::optional<Error> takeProblem();
    // The file's name was found gone at a write; nothing is written from then on.
    bool vanished() const { return vanished_; }
    // Everything the journal holds and was given to hold, in order.
    const std::string& text() const { return text_; }
    // Waits until everything written so far is flushed to disk, at most `limit`.
    bool waitSynced(std::chrono::milliseconds limit);

    const std::string& path() const { return path_; }
    Hundredths lastReading() const { return lastReading_; }
    int version() const { return version_; }
    std::size_t keptBack() const { return pending_.size(); }

private:
    void writePending();
    void noteProblem(Error error);
    bool nameIsGone();
    void syncLoop();

    int fd_;
    std::string path_;
    Hundredths lastReading_;
    int version_;
    std::string pending_;  // bytes not yet in the file, in order
    bool dropping_ = false;
    bool vanished_ = false;
    std::string text_;

    mutable std::mutex mutex_;
    std::condition_variable wake_, synced_;
    std::uint64_t writtenBytes_ = 0, syncedBytes_ = 0;
    bool stop_ = false;
    bool failed_ = false;
    std::optional<Error> problem_;
    bool problemTaken_ = false;
    std::thread syncer_;
};

}  // namespace tvx
