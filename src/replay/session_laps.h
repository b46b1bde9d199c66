#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/terminal.h"
#include "replay/session_formats.h"
#include "session/session_events.h"
#include "session/session_state.h"

namespace tvx {

// The laps of a session as its state holds them, by the format's row of operations.

// The karts of a format with their completed laps: race the leader, the driver and the
// pursuer; practice the five karts and split the three, by identifier ("Car N" when it is
// empty).
struct KartLaps {
    std::string name;
    int laps = 0;
};
std::vector<KartLaps> kartLaps(const SessionState& state, const SessionFormat& format);
int totalLaps(const std::vector<KartLaps>& karts);

// One completed lap of one kart, with its exact times.
struct LapRow {
    std::string kart;
    int lap = 0;
    Hundredths lapTime{};
    Hundredths crossing{};              // the clock reading of the crossing that closed it
    std::optional<Hundredths> split;    // race, driver and pursuer: behind the kart ahead
    std::vector<Hundredths> intervals;  // split format: the lap's intervals in order
    int column = 0;                     // the table column of the kart
    LapStatus status = LapStatus::Pressed;
};

// Gathers the laps of a replayed session from the entries its timing screens store.
class LapCollector {
public:
    explicit LapCollector(const SessionFormat& format) : format_(format) {}
    // A session start: the intervals of a lap in progress are dropped.
    void sessionStarted() { intervals_ = {}; }
    void add(const SessionState& state, const LapEntry& entry);
    const std::vector<LapRow>& rows() const { return rows_; }

private:
    const SessionFormat& format_;
    SessionState::Columns<std::vector<Hundredths>> intervals_{};  // split: the lap in progress
    std::vector<LapRow> rows_;
};

// The laps of a session's corrected record, each with its status: its crossings recorded again
// as its timing screen records them (a copy of the state is made again, the state is not).
std::vector<LapRow> correctedLaps(SessionState state, const SessionFormat& format);

// The laps as CSV (RFC 4180, CR LF, a header row): format, kart, lap, lap time in seconds,
// the crossing's time of day (with its date, on every row, when a crossing falls on another
// day than the session's start), the split (race) or interval times (split format, `intervals`
// columns), and the lap's status: "pressed", "estimated", "moved" or "not counting".
std::string lapsCsv(const std::vector<LapRow>& rows, const SessionFormat& format,
                    CalendarDate origin, Hundredths start, int intervals);

}  // namespace tvx
