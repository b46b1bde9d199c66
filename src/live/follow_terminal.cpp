#include "live/follow_terminal.h"

#include <algorithm>

namespace tvx {

namespace {
constexpr long kMostPollsInARow = 2'000'000;
// How long a save waits for its outcome to be journaled after the key that made it.
constexpr Hundredths kLongestSaveWait{1000};
}  // namespace

FollowTerminal::FollowTerminal(Terminal& host, JournalTail& tail, FolderWatch& watch)
    : host_(host),
      tail_(tail),
      watch_(watch),
      now_(tail.header() ? tail.header()->start : Hundredths{}),
      // A session no instance is timing: what it holds is played, and then that is said.
      writerGone_(!tail.finished() && !heldByRunningInstance(tail.path())) {}

CalendarDate FollowTerminal::startDate() {
    return tail_.header() ? tail_.header()->origin : host_.startDate();
}

void FollowTerminal::readJournal() {
    watch_.drain();
    // A folder removed is watched for from above, and again once it is back, so the journal
    // written anew in it is read on.
    if (!watch_.watching()) watch_.retry();
    tail_.readMore();
    // A writer that closed its file: a journal that ends unfinished with no instance holding
    // it any more was lost with its run.
    if (watch_.takeWriterClosed() && !tail_.finished() && tail_.readMore() && !tail_.finished() &&
        !heldByRunningInstance(tail_.path()))
        writerGone_ = true;
}

void FollowTerminal::waitOnHost(Hundredths until) {
    // What was read before a line that does not read has been played: the replay ends here.
    if (!tail_.status()) throw std::runtime_error(tail_.status().error().text());
    if (writerGone_) throw FollowWriterGone();
    host_.show(page_);
    for (;;) {
        std::optional<KeyText> key;
        bool quit = false;
        try {
            key = host_.waitKey(until);
        } catch (const QuitAtTerminal&) {
            // Esc on the notice of a terminal too small leaves, as it quits the program.
            quit = true;
        }
        if (!quit && !key) return;
        if (quit || *key == "q") {
            left_ = true;
            throw FollowLeft();
        }
        // Any other key is the operator's business: ignored. The wait goes on.
        if (host_.clock() >= until) return;
    }
}

bool FollowTerminal::settleFront() {
    switch (tvx::settleFront(tail_.events(), saves_, keyset_)) {
        case EventFront::Empty: return false;
        case EventFront::Key: return true;
        case EventFront::Resume: segmentEnded_ = true; return true;
        case EventFront::Finish: finish_ = tail_.events().front(); return true;
    }
    return false;
}

std::optional<KeyText> FollowTerminal::waitKey(Hundredths until) {
    if (until <= now_) {
        if (++pollsInARow_ > kMostPollsInARow) throw ReplayStalled();
        return std::nullopt;
    }
    if (left_) throw FollowLeft();
    pollsInARow_ = 0;
    for (;;) {
        readJournal();
        if (settleFront()) {
            if (finish_) throw ReplayFinished();
            if (segmentEnded_) {
                if (exitGiven_) throw ReplayFinished();
                exitGiven_ = true;
                return keys::F(10);
            }
            JournalEvent e = std::move(tail_.events().front());
            tail_.events().pop_front();
            now_ = e.at;
            ++keysGiven_;
            return e.key;
        }
        // Caught up: the page shows, and the clock runs on the host's until something comes.
        waitOnHost(until);
        readJournal();
        if (settleFront()) continue;
        now_ = std::max(now_, host_.clock());
        if (now_ >= until) return std::nullopt;
    }
}

bool FollowTerminal::nextSegment() {
    saves_.clear();
    exitGiven_ = false;
    // The menu loop may have ended before the line that says why has been read.
    while (!settleFront()) {
        waitOnHost(kForever);
        readJournal();
    }
    if (finish_) return false;
    if (segmentEnded_) {
        segmentEnded_ = false;
        tail_.events().pop_front();
    }
    return true;
}

std::optional<SaveOutcome> FollowTerminal::takeSave() {
    // Its outcome follows the key that made the save, once the file is written.
    const Hundredths giveUp = host_.clock() + kLongestSaveWait;
    for (;;) {
        const bool more = settleFront();  // a key or marker: no outcome is coming
        if (!saves_.empty() || more || host_.clock() >= giveUp) break;
        waitOnHost(giveUp);
        readJournal();
    }
    if (saves_.empty()) return std::nullopt;
    SaveOutcome outcome = saves_.front();
    saves_.pop_front();
    return outcome;
}

}  // namespace tvx
