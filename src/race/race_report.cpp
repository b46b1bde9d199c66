#include "race/race_report.h"

#include <string_view>

#include "core/output.h"
#include "race/race_screen.h"
#include "race/team_rules.h"
#include "session/report.h"
#include "session/stint_report.h"

namespace tvx {

namespace {
constexpr const char* kTableHeadings =
    " Lap  Leader       Split     Lap  Driver        Split    Lap  Pursuit";

constexpr std::string_view kKartNames[] = {"", "Leader", "Driver", "Pursuit"};
constexpr std::string_view kRoles[] = {"", "leader", "driver", "pursuer"};
}  // namespace

const LapShape& raceLaps() {
    static const LapShape shape{FormatId::Race,    [](const SessionState&) { return raceTiming(); },
                                kKartNames,        kRoles,
                                LapColumns::Split, {0, 0, 1, 2, 0, 0},
                                kOwnKart,          kLeaderKart};
    return shape;
}

void writeRaceReportText(TextSink& out, const SessionState& s) {
    writeReportHeader(out, "Brelmond", "v1.0", 77);
    writeLine(out, kTableHeadings);
    const int rows = s.maxLapsPractice;
    for (int n = 1; n <= rows; ++n) {
        for (int slot = 1; slot <= 5; ++slot) writeZoned(out, s.history(slot, n));
        out.lineEnd();
    }
    writeMarksLegend(out, s, 5, rows);
    const LapModel laps = lapModel(s, raceLaps());
    for (const SessionKart& kart : laps.karts) {
        // The name stands one blank after "Driver = ".
        if (auto stats = lapStatistics(kart))
            writeStatisticsBlock(out, " " + kart.name, *stats, s.trackLength, s.unitsSign);
    }
    if (laps.stints) writeStintTables(out, *laps.stints, teamRulesLines(s.teamRules));
}

std::string raceHtmlReport(Context& ctx) {
    return htmlReport(ctx, {"Race"}, lapModel(ctx.state, raceLaps()),
                      teamRulesLines(ctx.state.teamRules));
}

void writeRaceReport(Context& ctx) {
    saveReport(
        ctx, [&](TextSink& out) { writeRaceReportText(out, ctx.state); },
        [&ctx] { return raceHtmlReport(ctx); });
}

}  // namespace tvx
