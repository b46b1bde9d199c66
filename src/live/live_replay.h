#pragma once
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "replay/journal_watch.h"
#include "replay/replay_driver.h"

namespace tvx {

// A journal replayed as it grows, the replay kept running: each line appended is read once
// and played to the program, which runs on a thread of its own and waits between lines for
// the next, as the follower's does. Its state is read only while the program waits, so the
// cost of a line does not grow with the session.
//     GrowingReplay replay(path, program);
//     replay.update();           // plays what was appended; returns once the program waits
//     replay.driver().state();   // the session as it stands
class GrowingReplay {
public:
    GrowingReplay(std::string path, const ReplayProgram& program);
    ~GrowingReplay();
    GrowingReplay(const GrowingReplay&) = delete;
    GrowingReplay& operator=(const GrowingReplay&) = delete;

    // Reads what was appended and plays it; returns once the program waits for more or the
    // replay has ended. Whether anything new was read.
    bool update();
    // Whether it plays on: false once the journal is finished, cannot be read further or
    // cannot be replayed (a whole replay then says why, as for any kept session).
    bool live() const;
    // The replay, to be read only between updates.
    const ReplayDriver* driver() const;
    const JournalTail& tail() const { return tail_; }
    // The session's laps as they stand, between updates: the laps the screen stored since the
    // last call added, or made whole again after a correction.
    const LapModel& laps();

    class Feed;    // the keys handed to the program's thread
    class Driver;  // the replay, noting what the screens stored

private:
    JournalTail tail_;
    const ReplayProgram& program_;
    std::unique_ptr<Feed> feed_;
    std::unique_ptr<Driver> driver_;
    LapModel laps_;
    std::thread thread_;
    bool givenUp_ = false;
};

}  // namespace tvx
