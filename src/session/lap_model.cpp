/*
 * Turns a session's state into a LapModel, the laps of each kart that reports read. lapModel lists
 * the karts first, then either replays the recorded crossings on a copy of the state, with Collect
 * storing what comes out, or parses the stored text lines if the session was run in another
 * format. After a replay it may share the own kart's laps out among its stints. addStoredLaps
 * feeds further entries through the same Collect code. Time comparisons and statistics rest on
 * SessionLap::shownTime, so they agree with the printed times.
 */
#include "session/lap_model.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "core/time_text.h"
#include "session/session_events.h"

namespace tvx {

namespace {

// Gathers the entries a timing screen stores while its crossings are recorded again.
class Collect : public SessionEvents {
public:
    // Keeps references only: the model, format, record and ahead table must outlive this object,
    // and the model's kart list must be filled before the first entry arrives, as entries for
    // karts not in it are dropped.
    Collect(LapModel& model, const TimingFormat& timing, const TimingRecord& record,
            const std::array<int, 6>& ahead)
        : model_(model), timing_(timing), record_(record), ahead_(ahead) {}

    void lapRecorded(const SessionState&, const LapEntry& entry) override {
        const int number = keyOfColumn(timing_, entry.column);
        SessionKart* kart = find(number);
        if (!kart) return;
        if (entry.behindSplit) {
            // The kart behind crossed first: its latest lap gets the gap now.
            if (SessionKart* behind = behindOf(number); behind && !behind->laps.empty())
                behind->laps.back().split = entry.behindSplit;
        }
        const auto& crossings = record_.karts[static_cast<std::size_t>(number)];
        if (entry.kind == LapEntry::Kind::Interval) {
            // The interval from the kart's crossing before this one to this one.
            const int at = ++intervalsMarked_[static_cast<std::size_t>(number)];
            const bool estimated = at < static_cast<int>(crossings.size()) &&
                                   stretchStatus(crossings, at - 1, at) == LapStatus::Estimated;
            // Intervals wait on the kart until the entry that completes the lap takes them over.
            kart->inProgress.push_back({entry.time, estimated});
            kart->inProgressLap = entry.lap;
            return;
        }
        SessionLap lap{number,
                       entry.lap,
                       entry.time,
                       entry.crossing,
                       LapStatus::Pressed,
                       kart->splits ? entry.split : std::nullopt,
                       std::move(kart->inProgress)};
        // A moved-from vector is valid but its contents are unspecified, so it is cleared before
        // the next lap's intervals go in.
        kart->inProgress.clear();
        kart->inProgressLap = 0;
        // Laps count from 1 and stretches from 0. A lap number outside the list keeps the status
        // Pressed set above.
        const std::vector<LapStretch>& stretches = stretchesOf(number);
        if (lap.lap >= 1 && lap.lap <= static_cast<int>(stretches.size()))
            lap.status = stretches[static_cast<std::size_t>(lap.lap) - 1].status;
        // Done before the push, when the size is still the index this lap is about to get. Indices
        // stay right when the lap vectors grow; pointers would not.
        model_.order.emplace_back(static_cast<std::size_t>(kart - model_.karts.data()),
                                  kart->laps.size());
        kart->laps.push_back(std::move(lap));
    }

private:
    SessionKart* find(int number) {
        for (SessionKart& k : model_.karts)
            if (k.number == number) return &k;
        return nullptr;
    }
    // Finds the kart whose kart ahead is the given one. Karts that show no split are passed over,
    // so the gap is never stored where no column would show it.
    SessionKart* behindOf(int number) {
        for (SessionKart& k : model_.karts)
            if (k.splits && ahead_[static_cast<std::size_t>(k.number)] == number) return &k;
        return nullptr;
    }
    // Worked out at a kart's first completed lap and then kept, so a change to that kart's
    // crossings during this object's life is not seen.
    const std::vector<LapStretch>& stretchesOf(int number) {
        auto& laps = stretches_[static_cast<std::size_t>(number)];
        if (!laps)
            laps = lapsOf(record_.karts[static_cast<std::size_t>(number)], timing_.intervals);
        return *laps;
    }

    LapModel& model_;
    const TimingFormat& timing_;
    const TimingRecord& record_;
    const std::array<int, 6>& ahead_;
    // Indexed by kart number, which starts at 1; slot 0 is unused.
    std::array<int, 6> intervalsMarked_{};
    std::array<std::optional<std::vector<LapStretch>>, 6> stretches_{};
};

// The words of a stored line.
std::vector<std::string> wordsOf(std::string_view line) {
    std::vector<std::string> words;
    std::istringstream in{std::string(line)};
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The laps the stored lines of each kart's column show, up to its first empty line.
void readStoredLines(LapModel& model, const SessionState& s) {
    for (std::size_t k = 0; k < model.karts.size(); ++k) {
        SessionKart& kart = model.karts[k];
        for (int n = 1;; ++n) {
            const std::string& line = s.history(kart.column, n);
            if (line.empty()) break;
            // A correction's mark takes the place of the blank that ends the line.
            const bool estimated = line.back() == lapStatusMark(LapStatus::Estimated);
            const bool notCounting = lineNotCounting(line);
            // The last character is cut off first, so that a mark standing right after the time
            // does not become part of the last word.
            const std::vector<std::string> words = wordsOf(line.substr(0, line.size() - 1));
            if (words.size() < 2) continue;
            // from_chars leaves its target alone when it finds no number, so the line's own
            // position serves as the lap number.
            int number = n;
            std::from_chars(words.front().data(), words.front().data() + words.front().size(),
                            number);
            const Hundredths time = lapLineSeconds(line);
            // In this layout three words make an interval and two words a completed lap, which
            // then takes the intervals gathered before it.
            if (model.columns == LapColumns::Intervals &&
                words.size() >= 3) {  // lap, interval, time
                kart.inProgress.push_back({time, estimated});
                kart.inProgressLap = number;
                continue;
            }
            // The not-counting mark wins over the estimated one, since it decides whether the lap
            // enters the pace figures.
            const LapStatus status = notCounting ? LapStatus::NotCounting
                                     : estimated ? LapStatus::Estimated
                                                 : LapStatus::Pressed;
            model.order.emplace_back(k, kart.laps.size());
            // A stored line yields neither a crossing time nor a split, so both stay empty here.
            kart.laps.push_back(
                {kart.number, number, time, {}, status, std::nullopt, std::move(kart.inProgress)});
            kart.inProgress.clear();
            kart.inProgressLap = 0;
        }
    }
}

// A lap in a kart's statistics: a double press shown as 0:00.0 counts for nothing, a lap that
// does not count is in the total and the count alone.
void addLap(LapStatistics& st, const SessionLap& lap) {
    // With laps of 30.0 and 32.0 and a not-counting one of 45.0, total is 107.0 and count 3, while
    // countingTotal is 62.0, counting 2, fastest 30.0 and slowest 32.0.
    const Hundredths t = lap.shownTime();
    if (t <= Hundredths{}) return;
    st.total += t;
    ++st.count;
    if (!lap.counts()) return;  // on the track, but no measure of its pace
    // The first counting lap sets both ends; compared with a zero start, no lap would ever be the
    // fastest.
    if (st.counting == 0) {
        st.fastest = st.slowest = t;
    } else {
        if (t < st.fastest) st.fastest = t;
        if (t > st.slowest) st.slowest = t;
    }
    st.countingTotal += t;
    ++st.counting;
}

// The own kart's stints from the green flag to its latest reading (to the chequered flag once
// it took it), each lap given the stint it was completed in: the last that began at or before
// its crossing.
LapStints stintsOfModel(LapModel& model, const SessionState& state, const LapShape& shape) {
    const int ownKart = shape.ownKart;
    LapStints out;
    out.kart = ownKart;
    out.rules = state.teamRules;
    out.greenFlag = state.greenFlagTime;
    out.raceEnd = state.raceEnd();
    const TimingRecord& record = state.record;
    Hundredths end = state.greenFlagTime;
    if (const auto& own = record.karts[static_cast<std::size_t>(ownKart)]; !own.empty())
        end = std::max(end, own.back().at);
    // A stop not yet ended has a zero out time, which cannot win the maximum, so its in time
    // stands for it.
    for (const PitStop& stop : record.stops) end = std::max({end, stop.in, stop.out});
    end = stintsReading(end, ownFlag(state, shape));
    const std::vector<Stint> stints = stintsOf(out.rules, state.greenFlagTime, record.stops, end);

    // Holds pointers into the kart's laps. They are good only while that vector does not grow,
    // which it does not before this function returns.
    std::vector<std::vector<const SessionLap*>> stintLaps(stints.size());
    for (SessionKart& kart : model.karts) {
        if (kart.number != ownKart || stints.empty()) continue;
        std::size_t k = 0;  // the laps come in the order of their crossings
        for (SessionLap& lap : kart.laps) {
            if (lap.crossing > end) break;  // after the chequered flag: in no stint
            while (k + 1 < stints.size() && stints[k + 1].start <= lap.crossing) ++k;
            lap.stint = stints[k].number;
            lap.driver = stints[k].driver;
            stintLaps[k].push_back(&lap);
        }
    }
    for (std::size_t k = 0; k < stints.size(); ++k) {
        const Stint& s = stints[k];
        // Stint and stop are paired by index: a stint that is no longer running, and whose stop
        // has no out time, means the kart is still standing in the pit.
        const bool open =
            !s.running && k < record.stops.size() && record.stops[k].out == Hundredths{};
        out.stints.push_back({s, open, lapStatistics(stintLaps[k])});
    }
    // A driver may have several stints, so the laps of those stints are joined before the figures
    // are taken; averaging the stints' own averages would weigh short ones too heavily.
    for (const DriverTotal& total : driverTotals(out.rules, stints)) {
        std::vector<const SessionLap*> laps;
        for (std::size_t k = 0; k < stints.size(); ++k)
            if (stints[k].driver == total.driver)
                laps.insert(laps.end(), stintLaps[k].begin(), stintLaps[k].end());
        const Hundredths max = out.rules.maxDriving;
        out.drivers.push_back(
            {total, total.overMaximum ? total.driving - max : Hundredths{}, lapStatistics(laps)});
    }
    return out;
}

}  // namespace

// Kart number 0 stands for no own kart, and a zero time is returned for it.
Hundredths ownFlag(const SessionState& state, const LapShape& shape) {
    if (shape.ownKart == 0) return Hundredths{};
    return flagTaken(state.record, shape.ownKart, shape.leaderKart, state.raceEnd());
}

// Drivers count from 1; a number outside the list gives an empty name.
std::string LapStints::driverName(int driver) const {
    if (driver < 1 || driver > static_cast<int>(rules.drivers.size())) return {};
    return rules.drivers[static_cast<std::size_t>(driver) - 1];
}

// Prints the time with one decimal and reads it back, so the value is exactly what a reader sees
// and a time that prints as zero is zero.
Hundredths SessionLap::shownTime() const { return lapLineSeconds(timeText(time, 1)); }

bool SessionLap::counts() const {
    return shownTime() > Hundredths{} && status != LapStatus::NotCounting;
}

const SessionKart* LapModel::kart(int number) const {
    for (const SessionKart& k : karts)
        if (k.number == number) return &k;
    return nullptr;
}

// A name from the shape comes first, then the one stored for the kart's column, then a made-up
// one. The fallback uses the column, not the kart number: kart 2 in column 3 without a name is
// "Car 3".
std::string kartName(const SessionState& s, const LapShape& shape, int number) {
    const auto n = static_cast<std::size_t>(number);
    if (n < shape.kartNames.size() && !shape.kartNames[n].empty())
        return std::string(shape.kartNames[n]);
    const TimingFormat timing = shape.timing(s);
    const int column = timing.column[n];
    if (!s.carName[static_cast<std::size_t>(column)].empty())
        return s.carName[static_cast<std::size_t>(column)];
    return "Car " + std::to_string(column);
}

LapModel lapModel(const SessionState& state, const LapShape& shape) {
    const TimingFormat timing = shape.timing(state);
    LapModel model;
    model.columns = shape.columns;
    model.intervals = shape.columns == LapColumns::Intervals ? state.intervalsPerLap : 0;
    // Numbers stop at 5 because the tables indexed by kart number have six slots, the first
    // unused.
    for (int k = 1; k <= timing.karts && k < 6; ++k) {
        const auto n = static_cast<std::size_t>(k);
        SessionKart kart;
        kart.number = k;
        kart.name = kartName(state, shape, k);
        if (n < shape.roles.size()) kart.role = shape.roles[n];
        kart.column = timing.column[n];
        // A kart with nobody ahead of it has no gap to show, even in a split layout.
        kart.splits = shape.columns == LapColumns::Split && shape.ahead[n] != 0;
        model.karts.push_back(std::move(kart));
    }
    if (state.sessionFormat != shape.format) {
        readStoredLines(model, state);
        return model;
    }
    // The replay needs a state it can change, and the caller's is const. Collect refers to the
    // copy's record, so the copy has to be declared before it and live as long.
    SessionState copy = state;
    Collect collect(model, timing, copy.record, shape.ahead);
    recordAgain(copy, timing, &collect);
    if (shape.ownKart != 0 && (state.teamRules.any() || !state.record.stops.empty()))
        model.stints = stintsOfModel(model, state, shape);
    return model;
}

bool addStoredLaps(LapModel& model, const SessionState& state, const LapShape& shape,
                   const std::vector<LapEntry>& entries) {
    if (shape.columns == LapColumns::Intervals || state.sessionFormat != shape.format) return false;
    const TimingFormat timing = shape.timing(state);
    Collect collect(model, timing, state.record, shape.ahead);
    for (const LapEntry& entry : entries) collect.lapRecorded(state, entry);
    return true;
}

// No value means no lap with a time above zero. If there are timed laps but none counts, there is
// a result with counting at 0, so check that before dividing by it.
std::optional<LapStatistics> lapStatistics(const SessionKart& kart) {
    LapStatistics st;
    for (const SessionLap& lap : kart.laps) addLap(st, lap);
    if (st.count == 0) return std::nullopt;
    return st;
}

// The same figures for laps picked from several places, such as a driver's stints. The pointers
// must not be null.
std::optional<LapStatistics> lapStatistics(std::span<const SessionLap* const> laps) {
    LapStatistics st;
    for (const SessionLap* lap : laps) addLap(st, *lap);
    if (st.count == 0) return std::nullopt;
    return st;
}

}  // namespace tvx
