/*
 * Turns a session's timing events into the corrected record and judges the laps in it. foldTiming
 * asks actionsOf which events are in force, then replays just those in list order and sorts each
 * kart's crossings. An event's index is the id of the crossing it makes and the target of later
 * corrections, so the list may only grow at its end. appendPress and appendStop add an event and
 * bring an already folded record up to date; a correction, undo or redo has no such short way here
 * and needs a new fold. From one kart's crossings lapsOf cuts the laps, and suspectOf holds them
 * against their median.
 */
#include "session/corrections.h"

#include <algorithm>

namespace tvx {

// Repeats the characters lapStatusMark returns, so the two must change together.
const char* const kMarksLegend = "  * estimated lap    x lap not counting";

const char* lapStatusWord(LapStatus status) {
    switch (status) {
        case LapStatus::Pressed: return "pressed";
        case LapStatus::Estimated: return "estimated";
        case LapStatus::Moved: return "moved";
        case LapStatus::NotCounting: return "not counting";
    }
    // Reached only by a value outside the enumerators; without a default label the compiler can
    // warn when a new status has no case above.
    return "pressed";
}

char lapStatusMark(LapStatus status) {
    switch (status) {
        case LapStatus::Estimated: return '*';
        case LapStatus::NotCounting: return 'x';
        // Moved shares the blank with Pressed, so only lapStatusWord tells the two apart.
        default: return ' ';
    }
}

namespace {

// Equal readings are ordered by id. Ids are unique, so this gives one fixed order for sorting and
// for the binary search in appendPress.
bool earlier(const Crossing& a, const Crossing& b) {
    return a.at != b.at ? a.at < b.at : a.id < b.id;
}

// Which events are in force: an undo takes back the latest action in force, a redo makes the
// latest one taken back again. A new correction forgets what was taken back; a press does not,
// since the karts keep crossing while the operator corrects.
struct Actions {
    std::vector<bool> live;
    std::vector<int> done, undone;  // in force, and taken back: the latest last
};
// Replays the list with two stacks of indices. For Press, Press, Undo, Press, Redo (0 to 4), the
// undo moves 1 to `undone`, press 3 leaves it there, and the redo puts it on top of `done`, giving
// 0, 3, 1. The next undo therefore takes back 1, not 3. Undo, Redo and None never become live
// themselves, and an undo or redo with an empty stack does nothing.
Actions actionsOf(const std::vector<TimingEvent>& events) {
    Actions a;
    a.live.assign(events.size(), false);
    for (int i = 0; i < static_cast<int>(events.size()); ++i) {
        switch (events[i].kind) {
            case TimingEvent::Kind::Undo:
                if (!a.done.empty()) {
                    a.live[a.done.back()] = false;
                    a.undone.push_back(a.done.back());
                    a.done.pop_back();
                }
                break;
            case TimingEvent::Kind::Redo:
                if (!a.undone.empty()) {
                    a.live[a.undone.back()] = true;
                    a.done.push_back(a.undone.back());
                    a.undone.pop_back();
                }
                break;
            case TimingEvent::Kind::None: break;
            case TimingEvent::Kind::Press:
            case TimingEvent::Kind::PitIn:
            case TimingEvent::Kind::PitOut:
                a.live[i] = true;
                a.done.push_back(i);
                break;
            default:
                a.live[i] = true;
                a.done.push_back(i);
                // The default covers Move, Split, NotCounting and Remove; a new kind without a
                // case of its own would also end the chance to redo.
                a.undone.clear();
                break;
        }
    }
    return a;
}

}  // namespace

std::vector<Crossing> TimingRecord::inOrder() const {
    std::vector<Crossing> all;
    for (const auto& kart : karts) all.insert(all.end(), kart.begin(), kart.end());
    std::sort(all.begin(), all.end(), earlier);
    return all;
}

// Looks only at the last crossing of each kart, which is enough because the fold and appendPress
// keep every kart sorted by `earlier`.
std::optional<Crossing> TimingRecord::latest() const {
    std::optional<Crossing> last;
    for (const auto& kart : karts) {
        if (!kart.empty() && (!last || earlier(*last, kart.back()))) last = kart.back();
    }
    return last;
}

std::optional<Crossing> TimingRecord::find(int id) const {
    for (const auto& kart : karts) {
        for (const Crossing& c : kart) {
            if (c.id == id) return c;
        }
    }
    return std::nullopt;
}

std::optional<int> undoTarget(const std::vector<TimingEvent>& events) {
    const Actions a = actionsOf(events);
    if (a.done.empty()) return std::nullopt;
    return a.done.back();
}

std::optional<int> redoTarget(const std::vector<TimingEvent>& events) {
    const Actions a = actionsOf(events);
    if (a.undone.empty()) return std::nullopt;
    return a.undone.back();
}

namespace {

// A stop opened or closed in the record, when the order allows it.
bool applyStop(std::vector<PitStop>& stops, const TimingEvent& e) {
    const bool open = !stops.empty() && stops.back().out == Hundredths{};
    if (e.kind == TimingEvent::Kind::PitIn) {
        if (open) return false;
        stops.push_back({e.at, {}, 0});
        return true;
    }
    if (!open || e.at < stops.back().in) return false;
    stops.back().out = e.at;
    stops.back().driverOut = e.kart;
    return true;
}

// The event is pushed only once the stop has accepted it, so a refusal changes neither the list
// nor the record.
bool appendStop(std::vector<TimingEvent>& events, TimingRecord& record, const TimingEvent& e) {
    std::vector<PitStop> stops = record.stops;
    if (!applyStop(stops, e)) return false;
    events.push_back(e);
    record.stops = std::move(stops);
    if (e.kind == TimingEvent::Kind::PitIn) record.stopKart = e.kart;
    return true;
}

}  // namespace

bool appendPitIn(std::vector<TimingEvent>& events, TimingRecord& record, int kart, Hundredths at) {
    return appendStop(events, record, {TimingEvent::Kind::PitIn, kart, at});
}

bool appendPitOut(std::vector<TimingEvent>& events, TimingRecord& record, int driver,
                  Hundredths at) {
    return appendStop(events, record, {TimingEvent::Kind::PitOut, driver, at});
}

namespace {

// Whether the crossing closes a pit lap of the kart whose crossings come before it.
bool closesPitLap(const TimingRecord& record, const std::vector<Crossing>& before,
                  const Crossing& c) {
    return c.kart == record.stopKart && !before.empty() &&
           holdsStop(record.stops, before.back().at, c.at);
}

}  // namespace

TimingRecord foldTiming(const std::vector<TimingEvent>& events) {
    const std::vector<bool> live = actionsOf(events).live;
    std::vector<PitStop> stops;
    int stopKart = 0;
    std::vector<Crossing> all;  // kept in order of readings within each kart when used
    auto find = [&all](int id) {
        return std::find_if(all.begin(), all.end(), [id](const Crossing& c) { return c.id == id; });
    };
    for (int i = 0; i < static_cast<int>(events.size()); ++i) {
        if (!live[i]) continue;
        const TimingEvent& e = events[i];
        // A target that was removed, or whose own event is no longer in force, is not found, and
        // the correction then has no effect. The default target of -1 matches no id.
        auto target = find(e.target);
        switch (e.kind) {
            case TimingEvent::Kind::Press:
                if (e.kart >= 1 && e.kart <= 5) all.push_back({i, e.kart, e.at});
                break;
            case TimingEvent::Kind::Move:
                if (target != all.end() && e.kart >= 1 && e.kart <= 5 && target->kart != e.kart) {
                    target->kart = e.kart;
                    target->moved = true;
                }
                break;
            case TimingEvent::Kind::Split: {
                if (target == all.end()) break;
                // The latest crossing of the same kart before the target.
                const Crossing* before = nullptr;
                for (const Crossing& c : all) {
                    if (c.kart == target->kart && earlier(c, *target) &&
                        (!before || earlier(*before, c)))
                        before = &c;
                }
                if (!before) break;
                // Equal parts, each cut to the hundredth: the parts still add up to the whole.
                const int parts = std::clamp(e.parts, 2, kMostParts);
                // Reading, span and kart are copied out first, because push_back may move the
                // vector's storage and leave `before` and `target` dangling.
                const Hundredths from = before->at, span = target->at - before->at;
                const int kart = target->kart;
                for (int p = 1; p < parts; ++p)
                    all.push_back({i + (p - 1) * kPartStride, kart, from + span * p / parts, true});
                break;
            }
            case TimingEvent::Kind::NotCounting:
                if (target != all.end()) target->notCounting = !target->notCounting;
                break;
            case TimingEvent::Kind::Remove:
                if (target != all.end()) all.erase(target);
                break;
            case TimingEvent::Kind::PitIn:
                if (applyStop(stops, e)) stopKart = e.kart;
                break;
            case TimingEvent::Kind::PitOut: (void)applyStop(stops, e); break;
            default: break;
        }
    }
    TimingRecord record;
    record.stops = std::move(stops);
    record.stopKart = stopKart;
    for (const Crossing& c : all) record.karts[c.kart].push_back(c);
    for (auto& kart : record.karts) std::sort(kart.begin(), kart.end(), earlier);
    // Pit laps are found last, when moves, splits and removals have settled which crossings are
    // neighbours. The flag is flipped, not set: with no NotCounting event the lap stops counting,
    // with one it counts again.
    if (stopKart != 0) {
        auto& own = record.karts[stopKart];
        for (std::size_t i = 1; i < own.size(); ++i) {
            if (holdsStop(record.stops, own[i - 1].at, own[i].at))
                own[i].notCounting = !own[i].notCounting;
        }
    }
    return record;
}

void appendPress(std::vector<TimingEvent>& events, TimingRecord& record, int kart, Hundredths at) {
    const int id = static_cast<int>(events.size());
    // The event is kept even for a kart outside 1 to 5, which the fold skips in the same way.
    events.push_back({TimingEvent::Kind::Press, kart, at});
    if (kart < 1 || kart > 5) return;
    auto& crossings = record.karts[kart];
    Crossing c{id, kart, at};
    const auto place = std::upper_bound(crossings.begin(), crossings.end(), c, earlier);
    // A new crossing starts out counting, so setting the flag here matches the flip in foldTiming.
    if (place == crossings.end() && closesPitLap(record, crossings, c)) c.notCounting = true;
    crossings.insert(place, c);
}

// Neighbouring laps share a crossing. With 3 intervals and 8 crossings the laps run 0 to 3 and 3
// to 6, and crossing 7 waits for its lap to be completed. The lower bound of 1 keeps the loop
// moving when `intervals` is 0.
std::vector<LapStretch> lapsOf(const std::vector<Crossing>& c, int intervals) {
    std::vector<LapStretch> laps;
    const int n = std::max(1, intervals);
    for (int to = n; to < static_cast<int>(c.size()); to += n) {
        laps.push_back({to - n, to, c[to].at - c[to - n].at, stretchStatus(c, to - n, to)});
    }
    return laps;
}

std::vector<bool> suspectOf(const std::vector<LapStretch>& laps) {
    std::vector<Hundredths> times;
    std::vector<bool> counting;
    for (const LapStretch& l : laps) {
        times.push_back(l.time);
        // Laps that don't count keep their place, so the result's indices match those of `laps`.
        counting.push_back(l.status != LapStatus::NotCounting);
    }
    return suspectLaps(times, counting);
}

// Both end crossings are looked at, so one estimated crossing marks the lap it closes and the lap
// it opens. Estimated wins over moved when a stretch holds both.
LapStatus stretchStatus(const std::vector<Crossing>& c, int from, int to) {
    if (c[to].notCounting) return LapStatus::NotCounting;
    bool estimated = false, moved = false;
    for (int i = from; i <= to; ++i) {
        estimated = estimated || c[i].estimated;
        moved = moved || c[i].moved;
    }
    if (estimated) return LapStatus::Estimated;
    return moved ? LapStatus::Moved : LapStatus::Pressed;
}

// Twice the median avoids a half when the number of laps is even: 6000, 6100, 6200 and 6400 give
// 6100 + 6200 = 12300, for a median of 6150.
std::optional<std::int64_t> twiceMedianOfSorted(const std::vector<Hundredths>& sorted) {
    if (sorted.size() < 3) return std::nullopt;
    const std::size_t half = sorted.size() / 2;
    if (sorted.size() % 2 == 1) return 2 * sorted[half].count();
    return sorted[half - 1].count() + sorted[half].count();
}

bool outsideMedian(Hundredths lap, std::int64_t twiceMedian) {
    // lap < median / 2, or lap > 1.8 * median, in whole numbers.
    const auto t = lap.count();
    // With `twiceMedian` at 12300, laps from 3075 to 11070 pass, both limits included; 3074 and
    // 11071 are outside.
    return 4 * t < twiceMedian || 10 * t > 9 * twiceMedian;
}

// `counting` needs an entry for each lap. The times are sorted in a copy, so the answers keep the
// order of `laps`; with fewer than three counting laps none is suspect.
std::vector<bool> suspectLaps(const std::vector<Hundredths>& laps,
                              const std::vector<bool>& counting) {
    std::vector<bool> suspect(laps.size(), false);
    std::vector<Hundredths> sorted;
    for (std::size_t i = 0; i < laps.size(); ++i) {
        if (counting[i]) sorted.push_back(laps[i]);
    }
    std::sort(sorted.begin(), sorted.end());
    const auto twiceMedian = twiceMedianOfSorted(sorted);
    if (!twiceMedian) return suspect;
    for (std::size_t i = 0; i < laps.size(); ++i) {
        suspect[i] = counting[i] && outsideMedian(laps[i], *twiceMedian);
    }
    return suspect;
}

}  // namespace tvx
