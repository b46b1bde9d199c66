#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/types.h"

namespace tvx {

struct TimingRecord;

// An endurance race as the own kart runs it: the team's rules, the stops marked on the race
// screen, and what follows from them on the clock. Everything here is arithmetic on clock
// readings (hundredths since the midnight of the day of start-up), so the screen, the reports
// and the live page compute the same figures from the same stops.

// The team's rules, set before the race; a zero means the rule is not in force.
struct TeamRules {
    static constexpr int kMaxDrivers = 8;
    std::vector<std::string> drivers;  // the planned order; empty = no driver names kept
    Hundredths longestStint{};         // a stint may last at most this
    Hundredths shortestStint{};        // and at least this
    Hundredths shortestStop{};         // time in the pits, pit-in to pit-out
    int compulsoryStops = 0;           // stops the race requires
    Hundredths minDriving{};           // each driver's total driving time, at least
    Hundredths maxDriving{};           // and at most
    Hundredths closedAtStart{};        // the pit lane is closed this long after the green flag
    Hundredths closedAtEnd{};          // and this long before the end of the race

    // True when any rule is set or any driver named.
    bool any() const;
    bool operator==(const TeamRules&) const = default;
};

// One stop of the own kart: the reading it came in, the reading it went out (zero while it is
// still in the pits), and the driver who took over (1-based in the plan; 0 = the next of the
// plan, cycling).
struct PitStop {
    Hundredths in{};
    Hundredths out{};
    int driverOut = 0;
    bool operator==(const PitStop&) const = default;
};

// One stint: a driver's stretch on the track between the green flag or a pit-out and the next
// pit-in (or the reading it is measured at).
struct Stint {
    int number = 0;          // 1, 2, ...
    int driver = 0;          // 1-based in the plan; 0 when no drivers are named
    Hundredths start{};      // green flag or pit-out
    Hundredths end{};        // pit-in, or the reading the figures are taken at
    bool running = false;    // true for the stint on the track now
    Hundredths pitTime{};    // the stop that ended it, pit-in to pit-out (0 if none yet)
    bool shortStop = false;  // that stop was under the shortest stop
    Hundredths length() const { return end - start; }
};

// The driver who takes over after stop `stopIndex` (0-based): the one the operator chose, or
// the next one of the plan after the driver who came in, cycling.
int nextDriver(const TeamRules& rules, int driverIn, int chosen);

// The stints up to reading `now`, from the green flag; stops after `now` are left out.
std::vector<Stint> stintsOf(const TeamRules& rules, Hundredths greenFlag,
                            const std::vector<PitStop>& stops, Hundredths now);

// A driver's total on the track against the rules.
struct DriverTotal {
    int driver = 0;  // 1-based in the plan
    std::string name;
    Hundredths driving{};
    int stints = 0;
    Hundredths shortOfMinimum{};  // minDriving - driving when positive, else 0
    bool overMaximum = false;
};
std::vector<DriverTotal> driverTotals(const TeamRules& rules, const std::vector<Stint>& stints);

// What the screen and the page show at a reading, and the warnings that cannot be missed.
struct StintStatus {
    bool inPits = false;
    int driver = 0;          // the driver in (in the pits: the one who came in)
    int driverNext = 0;      // in the pits: the one who goes out next
    int stint = 0;           // the number of the stint on track (or just ended)
    Hundredths stintTime{};  // on track: since the stint began; in the pits: its length
    Hundredths pitTime{};    // in the pits: since pit-in
    int stopsMade = 0;       // stops come in so far, the one in progress counted
    int stopsRequired = 0;   // the compulsory stops
    bool pitLaneClosed = false;
    // The latest reading the next stop must come in by: the stint limit, the driver's maximum,
    // or the room the remaining compulsory stops need before the pit lane closes; nothing when
    // no rule asks for another stop.
    std::optional<Hundredths> nextStopBy;
    // The stint length that fits the remaining stops (compulsory, or more where the stint
    // limit needs them) into the time left: nothing without a race length.
    std::optional<Hundredths> fitStint;
    int stintsLeft = 0;  // the stints that length is for, the current one included
    // Warnings.
    bool stintLimitNear = false;  // within 5 minutes of the longest stint
    bool stintOver = false;       // past the longest stint
    bool stopTooShort = false;    // in the pits for less than the shortest stop
    Hundredths stintLimitIn{};    // on the track under a stint limit: the time left to it
    // The reading the own kart took the chequered flag at, once it has: the figures are those
    // of that reading, and no warning, stop or stint length is due after it.
    std::optional<Hundredths> flag;
    bool warning() const { return stintLimitNear || stintOver || stopTooShort || pitLaneClosed; }
};

// How long before a stint limit its warning starts.
constexpr Hundredths kStintWarning = Minutes{5};

// The status at reading `now` of a race that started at `greenFlag` and ends at `raceEnd`
// (zero: no length set), the own kart having taken the chequered flag at `flag` (zero: not yet).
StintStatus stintStatus(const TeamRules& rules, Hundredths greenFlag, Hundredths raceEnd,
                        const std::vector<PitStop>& stops, Hundredths now,
                        Hundredths flag = Hundredths{});

// The reading the own kart took the chequered flag at: its first crossing at or after the
// leader's first crossing from the race's end on (from the race's end itself where the leader
// was not timed: no lap of it before the end). Zero while it has not, and in a race without a
// length (`raceEnd` zero). Its last stint, and its driver's total, end there.
Hundredths flagTaken(const TimingRecord& record, int ownKart, int leaderKart, Hundredths raceEnd);

// The reading the stints' figures are taken at: `now`, or the flag once it has been taken.
inline Hundredths stintsReading(Hundredths now, Hundredths flag) {
    return flag != Hundredths{} && now > flag ? flag : now;
}

// Whether the longest stint limits a stint from `start`: a limit the race ends before asks for
// no stop, and is never broken.
bool stintLimited(const TeamRules& rules, Hundredths start, Hundredths raceEnd);

// What a stint broke of the team's rules in a race from `greenFlag` to `raceEnd` (zero: no
// length): it lasted longer than the longest stint (a limit the race ends before is never
// broken), a stop ended it before the shortest stint, or that stop came in while the pit lane
// was closed.
struct StintBreaks {
    Hundredths overLongest{};    // by how much
    Hundredths underShortest{};  // by how much
    bool inClosedLane = false;
    bool any() const {
        return overLongest != Hundredths{} || underShortest != Hundredths{} || inClosedLane;
    }
};
StintBreaks stintBreaks(const TeamRules& rules, const Stint& stint, Hundredths greenFlag,
                        Hundredths raceEnd);

// Whether a lap of the own kart from `from` to `to` holds a stop (a pit lap: in the total and
// the lap count, in no best, average or speed).
bool holdsStop(const std::vector<PitStop>& stops, Hundredths from, Hundredths to);

}  // namespace tvx
