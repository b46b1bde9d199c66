#pragma once
#include <cstddef>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/terminal.h"
#include "store/journal_format.h"

namespace tvx {

// Thrown by a replay's blocking wait once its keys are used up and F10 has been given: it
// unwinds whatever screen the program is in back to the replay's driver.
struct ReplayFinished : std::runtime_error {
    ReplayFinished() : std::runtime_error("the replay has no more keys") {}
};
// Thrown when the program polls without end and never waits: a replay must not hang.
struct ReplayStalled : std::runtime_error {
    ReplayStalled() : std::runtime_error("the replayed program polls without waiting") {}
};

struct ReplayKey {
    Hundredths at{};
    KeyText key;
    int keyset = 1;  // how it is read: the journal's keyset line before it, else 1
    bool operator==(const ReplayKey&) const = default;
};
struct SaveOutcome {
    bool ok = true;
    std::string reason;  // when it failed
    std::string path;    // when it was written: the full path (none in a journal of 1.1.0)
    bool operator==(const SaveOutcome&) const = default;
};
// The keys and save outcomes of one stretch of a journal: from its start, or from a resume
// marker, up to the next resume marker or the end. A journal that ends in "next" leaves out
// its last key: that key started the next session, whose own journal holds it.
struct ReplaySegment {
    std::vector<ReplayKey> keys;
    std::vector<SaveOutcome> saves;
};
std::vector<ReplaySegment> replaySegments(const ParsedJournal& journal);

// The front of a journal's events read as it grows (a follower's, a live view's), once what a
// replay does not act on has been taken off it, the save outcomes into `saves`: a key, a resume
// marker, a line that finishes the journal, or nothing left. A keyset line sets `keyset`.
enum class EventFront { Empty, Key, Resume, Finish };
EventFront settleFront(std::deque<JournalEvent>& events, std::deque<SaveOutcome>& saves,
                       int& keyset);

// What a replay plays: a terminal that gives the program a journal's keys, stretch by stretch
// (see ReplayTerminal), and the save outcomes the journal recorded.
class ReplayFeed : public Terminal {
public:
    // On to the next segment after a ReplayFinished; false when this was the last.
    virtual bool nextSegment() = 0;
    // Whether this segment's keys are used up and F10 has been given.
    virtual bool exitGiven() const = 0;
    // The next save outcome of this segment, in order: how the save that the program makes
    // now turned out when it was made. Nothing when the journal holds no more.
    virtual std::optional<SaveOutcome> takeSave() = 0;
    // The journal's keys given so far, over every segment (the F10s at their ends not counted).
    virtual std::size_t keysGiven() const = 0;
    // How the key given last is read (see kKeyset).
    virtual int keyset() const = 0;
};

// A terminal that plays a journal's keys to the program: the clock stands at the reading of
// the last key given (at first, the session start). A wait until a reading at or before the
// clock is a poll and gets nothing; any other wait gets the next key, whatever its reading,
// so each blocking wait takes exactly one key. At the end of a segment it gives F10 once
// (at the last reading), and the next blocking wait throws ReplayFinished; the driver then
// either stops or calls nextSegment() and enters the program again. Nothing is shown.
class ReplayTerminal : public ReplayFeed {
public:
    ReplayTerminal(CalendarDate origin, Hundredths start, std::vector<ReplaySegment> segments);

    Hundredths clock() override { return now_; }
    CalendarDate startDate() override { return origin_; }
    std::optional<KeyText> waitKey(Hundredths until) override;
    void show(const Page&) override {}

    bool nextSegment() override;
    std::size_t segmentIndex() const { return segment_; }
    std::size_t keysGiven() const override;
    bool exitGiven() const override { return exitGiven_; }
    std::optional<SaveOutcome> takeSave() override;
    int keyset() const override { return keyset_; }

private:
    CalendarDate origin_;
    Hundredths now_;
    std::vector<ReplaySegment> segments_;
    std::size_t segment_ = 0, nextKey_ = 0, nextSave_ = 0;
    bool exitGiven_ = false;
    long pollsInARow_ = 0;
    int keyset_ = 1;
};

}  // namespace tvx
