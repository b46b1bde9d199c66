#include "live/live_replay.h"

#include <chrono>

namespace tvx {

namespace {
constexpr long kMostPollsInARow = 2'000'000;
// A replay that does not come to wait for its next line within this long is given up.
constexpr std::chrono::seconds kLongestCatchUp{30};
}  // namespace

// The journal's events as they are read, played to the program on its own thread: a blocking
// wait takes the next key at its reading (as a replay of the whole journal does); with none
// read, the program waits until the reader hands more in. A resume marker ends a segment (F10,
// then ReplayFinished); a line that finishes the journal, or the reader going, ends the replay.
class GrowingReplay::Feed : public ReplayFeed {
public:
    Feed(CalendarDate origin, Hundredths start) : origin_(origin), now_(start) {}

    Hundredths clock() override { return now_; }
    CalendarDate startDate() override { return origin_; }
    void show(const Page&) override {}

    std::optional<KeyText> waitKey(Hundredths until) override {
        if (until <= now_) {
            if (++pollsInARow_ > kMostPollsInARow) throw ReplayStalled();
            return std::nullopt;
        }
        pollsInARow_ = 0;
        std::unique_lock lock(mutex_);
        for (;;) {
            if (settleFront()) {
                if (finished_ || stopping_) throw ReplayFinished();
                if (segmentEnded_) {
                    if (exitGiven_) throw ReplayFinished();
                    exitGiven_ = true;
                    return keys::F(10);
                }
                JournalEvent e = std::move(events_.front());
                events_.pop_front();
                now_ = e.at;
                ++keysGiven_;
                return e.key;
            }
            waitForMore(lock);
        }
    }

    bool nextSegment() override {
        std::unique_lock lock(mutex_);
        saves_.clear();
        exitGiven_ = false;
        while (!settleFront()) waitForMore(lock);
        if (finished_ || stopping_) return false;
        if (segmentEnded_) {
            segmentEnded_ = false;
            events_.pop_front();
        }
        return true;
    }
    bool exitGiven() const override { return exitGiven_; }
    std::optional<SaveOutcome> takeSave() override {
        // Its outcome follows the key that made the save, once the file is written.
        std::unique_lock lock(mutex_);
        while (saves_.empty() && !settleFront()) waitForMore(lock);
        if (saves_.empty()) return std::nullopt;
        SaveOutcome outcome = saves_.front();
        saves_.pop_front();
        return outcome;
    }
    std::size_t keysGiven() const override { return keysGiven_; }
    int keyset() const override { return keyset_; }

    // The reader's side.
    void hand(std::deque<JournalEvent>& events) {
        std::lock_guard lock(mutex_);
        for (JournalEvent& e : events) events_.push_back(std::move(e));
        events.clear();
        more_.notify_one();
    }
    // Waits until the program waits for more with nothing left to take, or has ended; false
    // when it did neither in time.
    bool waitCaughtUp() {
        std::unique_lock lock(mutex_);
        return caughtUp_.wait_for(lock, kLongestCatchUp,
                                  [this] { return ended_ || (waiting_ && events_.empty()); });
    }
    void stop() {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        more_.notify_one();
    }
    void ended() {
        std::lock_guard lock(mutex_);
        ended_ = true;
        caughtUp_.notify_all();
    }
    bool hasEnded() const {
        std::lock_guard lock(mutex_);
        return ended_;
    }

private:
    // Moves what is before the next key, resume or finish out of the way (save outcomes to
    // saves_); whether something the program acts on stands at the front, or the reader went.
    bool settleFront() {
        if (stopping_) return true;
        switch (tvx::settleFront(events_, saves_, keyset_)) {
            case EventFront::Empty: return false;
            case EventFront::Key: return true;
            case EventFront::Resume: segmentEnded_ = true; return true;
            case EventFront::Finish: finished_ = true; return true;
        }
        return false;
    }
    void waitForMore(std::unique_lock<std::mutex>& lock) {
        waiting_ = true;
        caughtUp_.notify_all();
        more_.wait(lock, [this] { return stopping_ || !events_.empty(); });
        waiting_ = false;
    }

    CalendarDate origin_;
    Hundredths now_;
    mutable std::mutex mutex_;
    std::condition_variable more_, caughtUp_;
    std::deque<JournalEvent> events_;
    std::deque<SaveOutcome> saves_;
    bool waiting_ = false, ended_ = false, stopping_ = false;
    bool segmentEnded_ = false, finished_ = false, exitGiven_ = false;
    long pollsInARow_ = 0;
    std::size_t keysGiven_ = 0;
    int keyset_ = 1;  // as the journal's latest keyset line says
};

// The replay, noting the laps the timing screens store and whether the record was made again.
class GrowingReplay::Driver : public ReplayDriver {
public:
    using ReplayDriver::ReplayDriver;
    void lapRecorded(const SessionState&, const LapEntry& entry) override {
        stored.push_back(entry);
    }
    void corrected(const SessionState&) override { wholeAgain = true; }
    void sessionStarted(Context&) override { wholeAgain = true; }

    std::vector<LapEntry> stored;  // since the laps were last taken
    bool wholeAgain = true;        // the laps are to be made whole
};

const ReplayDriver* GrowingReplay::driver() const { return driver_.get(); }

const LapModel& GrowingReplay::laps() {
    Driver& d = *driver_;
    if (!d.format()) {
        laps_ = {};
    } else if (d.wholeAgain ||
               !addStoredLaps(laps_, d.reportState(), d.format()->laps(), d.stored)) {
        laps_ = d.laps();
    }
    d.stored.clear();
    d.wholeAgain = false;
    return laps_;
}

GrowingReplay::GrowingReplay(std::string path, const ReplayProgram& program)
    : tail_(std::move(path)), program_(program) {}

GrowingReplay::~GrowingReplay() {
    if (feed_) feed_->stop();
    if (thread_.joinable()) thread_.join();
}

bool GrowingReplay::live() const {
    return !givenUp_ && tail_.status() && !tail_.finished() && !(feed_ && feed_->hasEnded());
}

bool GrowingReplay::update() {
    if (!live()) return false;
    const bool partBefore = tail_.endsInPart();
    tail_.readMore();
    const bool starting = !driver_;
    if (!driver_) {
        // The program starts once the whole header has been read.
        if (!tail_.header()) return false;
        feed_ = std::make_unique<Feed>(tail_.header()->origin, tail_.header()->start);
        driver_ = std::make_unique<Driver>(*tail_.header(), program_.startUp, *feed_);
        thread_ = std::thread([this] {
            // The driver keeps how its run ended (status()), where the replay reads it.
            (void)driver_->run(program_.menuLoop);
            feed_->ended();
        });
    }
    if (tail_.events().empty() && !starting) return partBefore != tail_.endsInPart();
    feed_->hand(tail_.events());
    if (!feed_->waitCaughtUp()) {
        // A program that neither waits nor ends is let go: a whole replay then says why.
        givenUp_ = true;
        feed_->stop();
    }
    return true;
}

}  // namespace tvx
