#pragma once
#include "core/text_sink.h"
#include "session/context.h"
#include "session/html_report.h"
#include "session/lap_model.h"

namespace tvx {

// Key 8 of the menu after a race: asks for the file name, writes the race report and returns.
// A report that cannot be written is named with its reason; no race value
// changes either way, so it can be saved again at once.
void writeRaceReport(Context& ctx);

// The report itself: header, the table of stored entries in 14-column zones, and the
// statistics of the leader, the racer and the follower; then, for a race with the team's rules
// or a stop, the rules, the racer's stints and each driver's totals.
void writeRaceReportText(TextSink& out, const SessionState& state);

// The race's laps: the leader, the driver and the pursuer (F1, F2, F3), the driver's and the
// pursuer's splits behind the kart ahead.
const LapShape& raceLaps();
// The race report as one HTML page.
std::string raceHtmlReport(Context& ctx);

}  // namespace tvx
