#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/types.h"
#include "session/stints.h"

namespace tvx {

// The record of a timing screen as the operator corrected it. The screen keeps every raw press
// and every correction as one event, in the order the keys were taken; the corrected record
// is the fold of those events, made by foldTiming alone, so the screen, the reports, the CSV
// and a recovered session cannot disagree. Nothing is ever erased: a correction is one more
// event, and undo is one more event too.

// What a lap is in the corrected record.
enum class LapStatus {
    Pressed,      // both its crossings as the operator pressed them
    Estimated,    // one of its crossings was put in by a correction
    Moved,        // one of its crossings was moved here from another kart
    NotCounting,  // kept and shown, left out of fastest, slowest, average and speeds
};
// The CSV's words for a status: "pressed", "estimated", "moved", "not counting".
const char* lapStatusWord(LapStatus status);
// The mark a text report and the screen put beside a lap: '*' estimated, 'x' not counting,
// else a blank.
char lapStatusMark(LapStatus status);
// The mark the screen puts beside a suspect lap that has no other mark.
constexpr char kSuspectMark = '?';
// The line below a report's table when a mark stands in it.
extern const char* const kMarksLegend;

struct TimingEvent {
    enum class Kind {
        Press,        // kart crossed at `at`
        Undo,         // the last live action (press or correction) is taken back
        Redo,         // the last action taken back is made again
        Move,         // crossing `target` belongs to `kart`
        Split,        // the stretch from the crossing before `target` to `target` cut into
                      // `parts` equal stretches by estimated crossings
        NotCounting,  // the lap that crossing `target` closes counts, or not (a toggle)
        Remove,       // crossing `target` is taken out (a short lap that should not be there)
        None,         // a correction taken back before its menu closed: nothing, not even
                      // for undo and redo
        PitIn,        // kart `kart` (the own kart) came into the pits at `at`
        PitOut,       // it went out at `at`, driver `kart` of the plan at the wheel (0: the next)
    };
    Kind kind = Kind::Press;
    int kart = 0;
    Hundredths at{};
    int target = -1;  // the id of a crossing: the index of the event that made it
    int parts = 2;    // Split: 2..9
    bool operator==(const TimingEvent&) const = default;
};
constexpr int kMostParts = 9;

// The event an undo (a redo) appended now would take back (make again), if any.
std::optional<int> undoTarget(const std::vector<TimingEvent>& events);
std::optional<int> redoTarget(const std::vector<TimingEvent>& events);

// The ids of a split's second and later estimated crossings: its event's index plus this for
// each one after the first, so every crossing has an id of its own.
constexpr int kPartStride = 1 << 24;

struct Crossing {
    int id = 0;  // the index of the event that made it (see kPartStride)
    int kart = 0;
    Hundredths at{};
    bool estimated = false, moved = false, notCounting = false;
};

// The corrected record: every kart's crossings in the order of their readings.
struct TimingRecord {
    std::array<std::vector<Crossing>, 6> karts{};  // index 0 unused
    // The own kart's stops in the order they came; a pit-out closes the latest open stop. A
    // lap of that kart that holds a stop is a pit lap: it does not count (N makes it count).
    std::vector<PitStop> stops;
    int stopKart = 0;  // the kart the stops are of; 0 before the first
    bool inPits() const { return !stops.empty() && stops.back().out == Hundredths{}; }
    // Every crossing of every kart in the order they happened (reading, then event).
    std::vector<Crossing> inOrder() const;
    // The crossing that happened last (the latest reading, then the latest event), if any.
    std::optional<Crossing> latest() const;
    // The crossing made by event `id`, if it is in the record.
    std::optional<Crossing> find(int id) const;
};

// The one fold: the events of a session, in order, to its corrected record.
TimingRecord foldTiming(const std::vector<TimingEvent>& events);

// A press taken now: one more event, and its crossing added to the record as the fold would
// add it (at the end of its kart, where a press at the latest reading belongs).
void appendPress(std::vector<TimingEvent>& events, TimingRecord& record, int kart, Hundredths at);

// A pit-in of `kart` or a pit-out with `driver` at the wheel (0: the plan's next), taken now:
// one more event, and the stop it opens or closes in the record as the fold would make it. A
// pit-in while in the pits, or a pit-out outside them, is not taken (false).
bool appendPitIn(std::vector<TimingEvent>& events, TimingRecord& record, int kart, Hundredths at);
bool appendPitOut(std::vector<TimingEvent>& events, TimingRecord& record, int driver,
                  Hundredths at);

// One lap of a kart: the stretch of its crossings from index `from` to `to` (`to` - `from`
// intervals), its time and status.
struct LapStretch {
    int from = 0, to = 0;
    Hundredths time{};
    LapStatus status = LapStatus::Pressed;
};
// The completed laps of a kart's crossings with `intervals` crossings to a lap.
std::vector<LapStretch> lapsOf(const std::vector<Crossing>& crossings, int intervals);
// Which of the laps are suspect (see suspectLaps).
std::vector<bool> suspectOf(const std::vector<LapStretch>& laps);

// The status of the stretch of a kart's crossings from index `from` to index `to` (a lap of
// one or more intervals): not counting when its last crossing says so, else estimated, moved
// or pressed by the crossings in it.
LapStatus stretchStatus(const std::vector<Crossing>& crossings, int from, int to);

// Which laps are suspect: once three laps count, a counting lap under half or over 1.8 times
// the median of the counting laps. `counting[i]` says whether lap i counts.
std::vector<bool> suspectLaps(const std::vector<Hundredths>& laps,
                              const std::vector<bool>& counting);
// The same in parts, for a screen that keeps its counting laps sorted as they come: twice the
// median of sorted lap times (nothing below three laps), and whether a lap is suspect by it.
std::optional<std::int64_t> twiceMedianOfSorted(const std::vector<Hundredths>& sorted);
bool outsideMedian(Hundredths lap, std::int64_t twiceMedian);

}  // namespace tvx
