#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/terminal.h"
#include "replay/session_formats.h"
#include "session/lap_model.h"
#include "session/session_state.h"

namespace tvx {

// The laps of a session as its state holds them, by the format's row of operations.

// The karts of a format with their counted laps (as the screen counts them: the split format's
// lap in progress left out): race the leader, the driver and the pursuer; practice the five karts
// and split the three, by identifier ("Car N" when it is empty).
struct KartLaps {
    std::string name;
    int laps = 0;
};
std::vector<KartLaps> kartLaps(const SessionState& state, const SessionFormat& format);
int totalLaps(const std::vector<KartLaps>& karts);

// The laps as CSV (RFC 4180, CR LF, a header row): format, the kart's number (the key that
// marked it) and its name, lap, lap time in seconds, the crossing's time of day (with its date,
// on every row, when a crossing falls on another day than the session's start), the split
// (race) or interval times (split format, `intervals` columns), and the lap's status:
// "pressed", "estimated", "moved" or "not counting"; in a race with the team's rules or a
// stop, then the own kart's driver and stint (both empty on the other karts' rows).
std::string lapsCsv(const LapModel& laps, const SessionFormat& format, CalendarDate origin,
                    Hundredths start);

}  // namespace tvx
