/*
 * Works out an endurance race from the rules, the stops and a clock reading, keeping nothing
 * between calls. stintsOf cuts the time from the green flag into stints at the stops; stintStatus
 * builds the live figures on that list, while driverTotals and stintBreaks take its stints for the
 * totals and the broken rules. flagTaken finds the reading that ends the own kart's race, which
 * stintStatus takes as `flag` to hold its figures there. Stops must come in time order.
 */
#include "session/stints.h"

#include <algorithm>

#include "session/corrections.h"

namespace tvx {

bool TeamRules::any() const {
    const Hundredths zero{};
    return !drivers.empty() || longestStint != zero || shortestStint != zero ||
           shortestStop != zero || compulsoryStops != 0 || minDriving != zero ||
           maxDriving != zero || closedAtStart != zero || closedAtEnd != zero;
}

// With three drivers, 2 is followed by 3, and 3 by 3 % 3 + 1 = 1. A choice outside 1..3 falls back
// on the plan, and an empty plan returns before it could divide by zero.
int nextDriver(const TeamRules& rules, int driverIn, int chosen) {
    const int n = static_cast<int>(rules.drivers.size());
    if (n == 0) return 0;
    if (chosen >= 1 && chosen <= n) return chosen;
    return driverIn % n + 1;
}

namespace {

// A pit-out later than `now` counts as not yet made, so a past reading gives the state as it was
// then.
bool stillIn(const PitStop& stop, Hundredths now) {
    return stop.out == Hundredths{} || stop.out > now;
}

// Whether the pit lane is closed at reading `t`.
bool laneClosedAt(const TeamRules& rules, Hundredths greenFlag, Hundredths raceEnd, Hundredths t) {
    const Hundredths zero{};
    return (rules.closedAtStart != zero && t < greenFlag + rules.closedAtStart) ||
           (rules.closedAtEnd != zero && raceEnd != zero && t >= raceEnd - rules.closedAtEnd);
}

}  // namespace

std::vector<Stint> stintsOf(const TeamRules& rules, Hundredths greenFlag,
                            const std::vector<PitStop>& stops, Hundredths now) {
    std::vector<Stint> stints;
    if (greenFlag == Hundredths{} || now < greenFlag) return stints;
    int driver = rules.drivers.empty() ? 0 : 1;
    Hundredths start = greenFlag;
    for (const PitStop& stop : stops) {
        // The first stop that lies after `now`, or before the stint it should end, stops the walk,
        // and those behind it are left out with it.
        if (stop.in > now || stop.in < start) break;
        Stint s{static_cast<int>(stints.size()) + 1, driver, start, stop.in};
        // The list then ends with a stint that is not running, which is how stintStatus knows the
        // kart is in the pits. shortStop stays false, since the stop may still grow long enough.
        if (stillIn(stop, now)) {
            s.pitTime = now - stop.in;
            stints.push_back(s);
            return stints;
        }
        s.pitTime = stop.out - stop.in;
        s.shortStop = rules.shortestStop != Hundredths{} && s.pitTime < rules.shortestStop;
        stints.push_back(s);
        driver = nextDriver(rules, driver, stop.driverOut);
        start = stop.out;
    }
    stints.push_back({static_cast<int>(stints.size()) + 1, driver, start, now, true});
    return stints;
}

std::vector<DriverTotal> driverTotals(const TeamRules& rules, const std::vector<Stint>& stints) {
    std::vector<DriverTotal> totals;
    for (int d = 1; d <= static_cast<int>(rules.drivers.size()); ++d) {
        DriverTotal t{d, rules.drivers[d - 1]};
        for (const Stint& s : stints) {
            if (s.driver != d) continue;
            t.driving += s.length();
            ++t.stints;
        }
        if (rules.minDriving > t.driving) t.shortOfMinimum = rules.minDriving - t.driving;
        t.overMaximum = rules.maxDriving != Hundredths{} && t.driving > rules.maxDriving;
        totals.push_back(t);
    }
    return totals;
}

StintStatus stintStatus(const TeamRules& rules, Hundredths greenFlag, Hundredths raceEnd,
                        const std::vector<PitStop>& stops, Hundredths now, Hundredths flag) {
    const Hundredths zero{};
    StintStatus st;
    if (flag != zero && now >= flag) {
        // The race is over for the own kart: its figures as it crossed, and nothing more due.
        st = stintStatus(rules, greenFlag, raceEnd, stops, flag);
        st.stintLimitNear = st.stintOver = st.stopTooShort = st.pitLaneClosed = false;
        st.nextStopBy.reset();
        st.fitStint.reset();
        st.stintsLeft = 0;
        st.flag = flag;
        return st;
    }
    st.stopsRequired = rules.compulsoryStops;
    const std::vector<Stint> stints = stintsOf(rules, greenFlag, stops, now);
    if (stints.empty()) return st;
    const Stint& last = stints.back();
    // Each stint but a running one was ended by a stop: three stints with the last running make
    // two stops, three with the kart in the pits make three.
    st.stopsMade = static_cast<int>(stints.size()) - (last.running ? 1 : 0);
    st.inPits = !last.running;
    st.driver = last.driver;
    st.stint = last.number;
    st.stintTime = last.length();
    st.pitLaneClosed = laneClosedAt(rules, greenFlag, raceEnd, now);
    const int remaining = std::max(0, rules.compulsoryStops - st.stopsMade);

    if (st.inPits) {
        // stintsOf makes one stint per stop from the first on, so the stint just ended and its
        // stop share an index.
        const PitStop& stop = stops[static_cast<std::size_t>(st.stopsMade) - 1];
        st.driverNext = nextDriver(rules, last.driver, stop.driverOut);
        st.pitTime = last.pitTime;
        st.stopTooShort = rules.shortestStop != zero && st.pitTime < rules.shortestStop;
    } else {
        const auto beforeTheEnd = [&](Hundredths t) { return raceEnd == zero || t < raceEnd; };
        const bool limited = stintLimited(rules, last.start, raceEnd);
        st.stintOver = limited && st.stintTime >= rules.longestStint;
        if (limited && !st.stintOver) st.stintLimitIn = rules.longestStint - st.stintTime;
        st.stintLimitNear =
            limited && !st.stintOver && st.stintTime >= rules.longestStint - kStintWarning;
        // The latest the next stop may come in by, of every rule that asks for one; a stop
        // that falls due once the pit lane has closed must come before it closes.
        std::vector<Hundredths> by;
        const auto byLaneClose = [&](Hundredths t) {
            return raceEnd != zero && rules.closedAtEnd != zero
                       ? std::min(t, raceEnd - rules.closedAtEnd)
                       : t;
        };
        if (limited) by.push_back(byLaneClose(last.start + rules.longestStint));
        if (rules.maxDriving != zero && last.driver != 0) {
            // The running stint is left out, as its time is counted from last.start: with a
            // maximum of 120 minutes and 90 driven before, the driver must come in 30 minutes
            // after this stint began.
            Hundredths before{};
            for (const Stint& s : stints) {
                if (!s.running && s.driver == last.driver) before += s.length();
            }
            const Hundredths t = last.start + std::max(zero, rules.maxDriving - before);
            if (beforeTheEnd(t)) by.push_back(byLaneClose(t));
        }
        // Example: race end 180:00, lane closed for the last 10 minutes, two stops to go, shortest
        // stint 20 and shortest stop 3 minutes. The last stop must be in by 170:00, so the next by
        // 170 - 23 = 147:00.
        if (remaining > 0 && raceEnd != zero) {
            by.push_back(raceEnd - rules.closedAtEnd -
                         (remaining - 1) * (rules.shortestStint + rules.shortestStop));
        }
        if (!by.empty()) st.nextStopBy = *std::min_element(by.begin(), by.end());
    }

    if (raceEnd != zero && now >= raceEnd) {
        // The time is up: the last lap is run, no stop is due and no stint is left to fit.
        st.nextStopBy.reset();
    } else if (raceEnd != zero) {
        // From the start of the stint on track, or the earliest the kart may leave the pits.
        const Hundredths from =
            st.inPits ? now + std::max(zero, rules.shortestStop - st.pitTime) : last.start;
        int n = remaining + 1;
        // Example: 180 minutes left, one stop to go, shortest stop 5, longest stint 50. Two stints
        // would share 175 and three 170, both too much; four share 165, so n becomes 4 and each is
        // 41:15. The bound of 1000 ends the loop when the longest stint is tiny.
        const auto available = [&](int stintsLeft) {
            return raceEnd - from - (stintsLeft - 1) * rules.shortestStop;
        };
        while (rules.longestStint != zero && n < 1000 && available(n) > n * rules.longestStint) ++n;
        if (available(n) > zero) {
            st.fitStint = available(n) / n;
            st.stintsLeft = n;
        }
    }
    return st;
}

Hundredths flagTaken(const TimingRecord& record, int ownKart, int leaderKart, Hundredths raceEnd) {
    const Hundredths zero{};
    if (raceEnd == zero || ownKart < 1 || ownKart >= static_cast<int>(record.karts.size()))
        return zero;
    // A kart's crossings come in the order of their readings.
    const auto from = [](const std::vector<Crossing>& crossings, Hundredths reading) {
        return std::lower_bound(crossings.begin(), crossings.end(), reading,
                                [](const Crossing& x, Hundredths r) { return x.at < r; });
    };
    // The flag is shown from the leader's crossing on, where the leader was timed: it has a lap
    // before the time is up (a start mark alone, as F5 makes, times nothing). A leader pressed
    // only after the end never takes back a flag already shown.
    Hundredths shown = raceEnd;
    if (leaderKart >= 1 && leaderKart < static_cast<int>(record.karts.size()) &&
        leaderKart != ownKart) {
        const auto& leader = record.karts[static_cast<std::size_t>(leaderKart)];
        const auto afterTheEnd = from(leader, raceEnd);
        // Example: end at 60:00, leader over the line at 60:40, own kart at 60:10 and 61:15: the
        // flag is taken at 61:15. Until a timed leader has crossed after the end, the own kart has
        // no flag.
        if (afterTheEnd - leader.begin() >= 2) {
            if (afterTheEnd == leader.end()) return zero;
            shown = afterTheEnd->at;
        }
    }
    const auto& own = record.karts[static_cast<std::size_t>(ownKart)];
    const auto flag = from(own, shown);
    return flag == own.end() ? zero : flag->at;
}

StintBreaks stintBreaks(const TeamRules& rules, const Stint& stint, Hundredths greenFlag,
                        Hundredths raceEnd) {
    StintBreaks b;
    if (stintLimited(rules, stint.start, raceEnd) && stint.length() > rules.longestStint)
        b.overLongest = stint.length() - rules.longestStint;
    if (!stint.running) {  // ended by a stop
        if (stint.length() < rules.shortestStint)
            b.underShortest = rules.shortestStint - stint.length();
        b.inClosedLane = laneClosedAt(rules, greenFlag, raceEnd, stint.end);
    }
    return b;
}

bool stintLimited(const TeamRules& rules, Hundredths start, Hundredths raceEnd) {
    const Hundredths zero{};
    // A limit that falls exactly on the race end does not count: in a race of 180 minutes with a
    // limit of 50, a stint from 130:00 is free and one from 129:00 is limited.
    return rules.longestStint != zero && (raceEnd == zero || start + rules.longestStint < raceEnd);
}

bool holdsStop(const std::vector<PitStop>& stops, Hundredths from, Hundredths to) {
    return std::any_of(stops.begin(), stops.end(), [&](const PitStop& s) {
        // Touching is not enough: a stop from 20:30 to 22:00 falls in a lap from 20:00 to 22:10
        // but not in one that begins at 22:00. An open stop falls in each lap that ends after its
        // pit-in.
        return s.in < to && (s.out == Hundredths{} || s.out > from);
    });
}

}  // namespace tvx
