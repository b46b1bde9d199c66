#pragma once
#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "store/journal_format.h"

namespace tvx {

// Reading the state folder while another instance writes in it: nothing here writes, creates,
// renames or locks anything, so a reader can never disturb the timing.

// Wakes a reader when anything in the state folder changes (a journal created, appended to,
// closed, renamed or removed), through inotify. While the folder does not exist (yet, or any
// more) the nearest folder above it that does is watched, so that its making wakes the reader
// too, and retry() then watches the folder itself. A folder removed while a program still
// holds it open gives no notification of its own: drain() then sees its name gone, or naming
// another folder, and lets its watch go.
class FolderWatch {
public:
    explicit FolderWatch(std::string folder);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Readable when something changed; -1 when inotify cannot be had.
    int fd() const { return fd_; }
    // Whether the folder is being watched now.
    bool watching() const { return watch_ >= 0; }
    // Takes the waiting notifications; true when there were any.
    bool drain();
    // Whether a file of the folder open for writing was closed since the last call (as when
    // the instance that wrote a journal ends).
    bool takeWriterClosed() { return std::exchange(writerClosed_, false); }
    // Whether the folder's listing may have changed since the last call: a journal made,
    // removed, renamed or closed, the folder gone or back, or notifications lost.
    bool takeListChanged() { return std::exchange(listChanged_, false); }
    // The ids of the journals appended to since the last call.
    std::set<std::string> takeAppended() { return std::exchange(appended_, {}); }
    // Watches the folder if it is not watched yet; whether it is now.
    bool retry();
    const std::string& folder() const { return folder_; }

private:
    std::string folder_;
    int fd_ = -1;
    int watch_ = -1;
    int above_ = -1;  // the watch on the nearest folder above, while the folder is missing
    bool writerClosed_ = false;
    bool listChanged_ = true;
    std::set<std::string> appended_;
    std::pair<dev_t, ino_t> watched_{};  // the folder being watched
    std::string aboveFolder_;
};

// Whether a running instance holds the journal at `path` (its writer's exclusive lock), read
// from the kernel's table of locks without taking one.
bool heldByRunningInstance(const std::string& path);

// A journal read as it grows: each readMore() reads what was appended since the last, and
// its complete lines become events; a line still being written waits for its end. A journal
// whose name is gone and written anew under it (the timing program does so when its folder is
// removed) is read on in the new file, once that begins with every byte read so far.
class JournalTail {
public:
    explicit JournalTail(std::string path);
    ~JournalTail();
    JournalTail(const JournalTail&) = delete;
    JournalTail& operator=(const JournalTail&) = delete;

    // Reads what was appended. False once the journal cannot be read further (status()).
    bool readMore();
    const std::string& path() const { return path_; }
    // Set once the whole header has been read.
    const std::optional<JournalHeader>& header() const { return header_; }
    // The events read and not yet taken, in order.
    std::deque<JournalEvent>& events() { return events_; }
    // Whether a line that finishes the session (next, end, closed) has been read: nothing
    // after it is read.
    bool finished() const { return finished_; }
    // Why the journal cannot be read further; done while it can.
    const Status& status() const { return status_; }
    // The reading of the last key read (the session's start before any).
    Hundredths lastReading() const { return lastReading_; }
    // Whether the last event read is a key (at lastReading()).
    bool endsInKey() const { return endsInKey_; }
    // Whether the journal ends in a line still being written (its end not read yet).
    bool endsInPart() const { return header_.has_value() && !unread_.empty(); }

private:
    bool fail(Error error);
    bool takeLines();
    // Reads to the end of the open file; false on an error.
    bool readToEnd();
    // The file at the path, when it is another than the one read and begins as it did.
    void followWrittenAnew();

    std::string path_;
    int fd_ = -1;
    std::uint64_t readHash_ = 0;  // of every byte read, to know a journal written anew
    std::string unread_;          // bytes read and not yet taken as lines (and, until the
                                  // header has been read, the whole content)
    std::string headerText_;      // the header as its lines, once read
    std::size_t totalBytes_ = 0;
    std::optional<JournalHeader> header_;
    Hundredths lastReading_{};
    std::deque<JournalEvent> events_;
    bool finished_ = false;
    bool endsInKey_ = false;
    Status status_;
};

// The session being timed now: the newest journal of `folder` that a running instance holds
// and that is not finished, leaving out the ids in `skip`. Its id, or nothing.
std::optional<std::string> sessionBeingTimed(const std::string& folder,
                                             const std::set<std::string>& skip = {});

}  // namespace tvx
