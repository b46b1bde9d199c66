#pragma once
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/types.h"
#include "session/correction_keys.h"
#include "session/corrections.h"
#include "session/report.h"
#include "session/session_events.h"
#include "session/stints.h"

namespace tvx {

// The laps of a session, made once from its corrected record and read by every output: the
// CSV, the HTML page, the live views' JSON and the text reports' statistics. A kart is known
// by its number, the key that marks it (F1 is kart 1), never by its name: two karts may share
// a name.

// What a format's laps carry beside number, time and crossing: nothing more, the split
// behind the kart ahead (race), or the lap's intervals (split format).
enum class LapColumns { None, Split, Intervals };

// What a format tells of its laps: how its screen records them and how its karts are named.
struct LapShape {
    FormatId format;
    TimingFormat (*timing)(const SessionState& state);  // its screen's crossings and columns
    // The karts' fixed names by kart number (empty: the identifiers, "Car N" for an empty one).
    std::span<const std::string_view> kartNames;
    // The part each kart plays, by kart number, as the live views name it (empty: none).
    std::span<const std::string_view> roles;
    LapColumns columns = LapColumns::None;
    // Race: the kart number ahead of each kart, whose crossing its split is measured from
    // (0: none). A gap ahead told with a kart's lap belongs to the kart behind it.
    std::array<int, 6> ahead{};
    // The kart whose stints the team's rules and the marked stops are of (0: none).
    int ownKart = 0;
    // The kart the race is led by, whose crossing shows the chequered flag (0: none).
    int leaderKart = 0;
};

// When the own kart of `shape` took the chequered flag in `state` (zero: not yet, or none).
Hundredths ownFlag(const SessionState& state, const LapShape& shape);

// One interval of a split-format lap.
struct LapInterval {
    Hundredths time{};
    bool estimated = false;  // a correction put in one of its two timing points
    bool operator==(const LapInterval&) const = default;
};

// One completed lap of one kart, as corrected.
struct SessionLap {
    int kart = 0;  // the kart's number: the key that marked it, from 1
    int lap = 0;   // its number, from 1
    Hundredths time{};
    Hundredths crossing{};  // the clock reading of the crossing that closed it
    LapStatus status = LapStatus::Pressed;
    std::optional<Hundredths> split;     // race: behind the kart ahead (below zero: ahead of it)
    std::vector<LapInterval> intervals;  // split format: the lap's intervals in order
    // The own kart of a session with the team's rules or a stop: the stint the lap was
    // completed in (from 1) and its driver (1-based in the plan, 0 when none are named). Zero
    // on every other kart's laps, and in a session with neither.
    int stint = 0;
    int driver = 0;

    // The time as the screen and the reports show it: cut to the tenth.
    Hundredths shownTime() const;
    // Whether it measures the kart's pace: not a double press shown as 0:00.0, not marked as
    // not counting.
    bool counts() const;
    bool operator==(const SessionLap&) const = default;
};

struct SessionKart {
    int number = 0;  // its key, from 1
    std::string name;
    std::string_view role;  // what the live views call it; empty for none
    int column = 0;         // the table column its screen stores its lines in
    bool splits = false;    // its laps carry the split behind the kart ahead
    std::vector<SessionLap> laps;
    // Split format: the intervals of the lap in progress, and its number.
    std::vector<LapInterval> inProgress;
    int inProgressLap = 0;
};

// One stint of the own kart and the figures of the laps completed in it (a pit lap goes with
// the stint that comes out of the pits).
struct StintFigures {
    Stint stint;            // driver, start, length and the pit time of the stop that ended it
    bool stopOpen = false;  // that stop has no pit-out yet: the kart is still in
    std::optional<LapStatistics> laps;  // nothing when no lap was completed in it
};

// One driver's stints together.
struct DriverFigures {
    DriverTotal total;           // the driving time against the minimum
    Hundredths overMaximumBy{};  // driving - the maximum, when over it
    std::optional<LapStatistics> laps;
};

// The own kart's stints, made once from the record with the team's rules. They end at the
// latest reading the record holds of the kart (its last crossing or its last stop), or at its
// chequered flag once it took it.
struct LapStints {
    int kart = 0;  // the own kart's number
    TeamRules rules;
    Hundredths greenFlag{}, raceEnd{};  // the race's (raceEnd zero: no length)
    std::vector<StintFigures> stints;
    std::vector<DriverFigures> drivers;  // in the planned order; none when none are named
    // A driver's name in the plan; empty for 0 or one the plan has not.
    std::string driverName(int driver) const;
};

struct LapModel {
    LapColumns columns = LapColumns::None;
    int intervals = 0;  // split format: intervals to a lap
    std::vector<SessionKart> karts;
    // Every lap in the order they were completed: its kart's index in `karts`, its index there.
    std::vector<std::pair<std::size_t, std::size_t>> order;
    // A session with the team's rules set or a stop marked; nothing in any other.
    std::optional<LapStints> stints;
    // The kart of a number; nothing for one the format has not.
    const SessionKart* kart(int number) const;
    int lapCount() const { return static_cast<int>(order.size()); }
};

// The laps of the state's corrected record: its crossings recorded again as its timing screen
// records them, on a copy of the state. Tables that hold another format's session (a format
// entered after it, before its own session began) give the laps their stored lines show, as
// the format's report shows those lines under its own headings: no crossing, no split.
LapModel lapModel(const SessionState& state, const LapShape& shape);

// `model` (lapModel of the state before) with the laps the timing screen stored since, as it
// told them (`entries`), added as lapModel would have them: the cost of the new laps alone, for
// a live view. Only where the record was not corrected since `model` was made, and for laps
// without intervals; false, and `model` as it was, where it cannot be so (make it whole then).
bool addStoredLaps(LapModel& model, const SessionState& state, const LapShape& shape,
                   const std::vector<LapEntry>& entries);

// The name of a kart: its fixed name, else its identifier, else "Car N".
std::string kartName(const SessionState& state, const LapShape& shape, int number);

// A kart's statistics as the reports give them, from the times they show: a lap shown as
// 0:00.0 is left out of every figure, a lap marked not counting out of all but the total and
// the count. Nothing when the kart has no lap.
std::optional<LapStatistics> lapStatistics(const SessionKart& kart);
// The same of some of a kart's laps.
std::optional<LapStatistics> lapStatistics(std::span<const SessionLap* const> laps);

}  // namespace tvx
