#pragma once
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/page.h"
#include "replay/journal_watch.h"
#include "replay/replay_terminal.h"

namespace tvx {

// Thrown by a follower's wait once its reader has pressed q: it unwinds the replayed program.
struct FollowLeft : std::runtime_error {
    FollowLeft() : std::runtime_error("the follower has left") {}
};
// Thrown when the instance that wrote the journal has ended without finishing it (a lost run):
// nothing more comes until a later run brings the session back.
struct FollowWriterGone : std::runtime_error {
    FollowWriterGone() : std::runtime_error("the run timing the session has ended") {}
};

// The replay terminal attached to a real one: it plays a journal's keys to the program as
// the journal grows, and shows the program's page on `host`. A blocking wait takes the next
// key read, at its reading, whatever the wait's limit (as ReplayTerminal does, so a backlog
// is caught up at once); with no key read, it waits on the host until the limit, a key of
// the host (q leaves, any other is ignored) or a change in the state folder (the host must
// wake when `watch` does), and the clock then reads the host's, so the timers run. The page is
// shown only then, once the program has caught up. A resume marker ends a segment as in a
// replay (F10, then ReplayFinished); a line that finishes the journal ends the replay at the
// next blocking wait.
class FollowTerminal : public ReplayFeed {
public:
    // `host` reads its clock in the journal's frame.
    FollowTerminal(Terminal& host, JournalTail& tail, FolderWatch& watch);

    Hundredths clock() override { return now_; }
    CalendarDate startDate() override;
    std::optional<KeyText> waitKey(Hundredths until) override;
    void show(const Page& page) override { page_ = page; }

    bool nextSegment() override;
    bool exitGiven() const override { return exitGiven_; }
    std::optional<SaveOutcome> takeSave() override;
    std::size_t keysGiven() const override { return keysGiven_; }
    int keyset() const override { return keyset_; }

    // What ended the journal (Next, End or Closed), once read; its text is the next id.
    const std::optional<JournalEvent>& finish() const { return finish_; }
    bool left() const { return left_; }
    // Whether the instance writing the journal ended without finishing it.
    bool writerGone() const { return writerGone_; }

private:
    // Reads what the journal gained.
    void readJournal();
    // Waits on the host until `until` (host frame) or a change; throws FollowLeft on q, and
    // the journal's problem once it cannot be read further.
    void waitOnHost(Hundredths until);
    // Moves the events before the next key, resume or finish out of the way (save outcomes
    // to saves_); whether an event stands at the front then.
    bool settleFront();

    Terminal& host_;
    JournalTail& tail_;
    FolderWatch& watch_;
    Hundredths now_;
    Page page_;
    std::deque<SaveOutcome> saves_;
    bool segmentEnded_ = false;  // a resume marker stands at the front
    bool exitGiven_ = false;
    bool left_ = false;
    bool writerGone_ = false;
    std::optional<JournalEvent> finish_;
    long pollsInARow_ = 0;
    std::size_t keysGiven_ = 0;  // the journal's keys played, over every segment
    int keyset_ = 1;             // as the journal's latest keyset line says
};

}  // namespace tvx
