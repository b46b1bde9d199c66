#include "race/race_report.h"

#include <string_view>

#include "core/output.h"
#include "session/report.h"

namespace tvx {

namespace {
constexpr const char* kTableHeadings =
    " Lap  Leader       Split     Lap  Driver        Split    Lap  Pursuit";

struct Driver {
    int slot;
    std::string_view name;  // follows "Driver = "
};
constexpr Driver kDrivers[] = {{1, " Leader"}, {3, " Driver"}, {5, " Pursuit"}};
}  // namespace

void writeRaceReportText(TextSink& out, const SessionState& s) {
    writeReportHeader(out, "Brelmond", "v1.0", 77);
    writeLine(out, kTableHeadings);
    const int rows = s.maxLapsPractice;
    for (int n = 1; n <= rows; ++n) {
        for (int slot = 1; slot <= 5; ++slot) writeZoned(out, s.history(slot, n));
        out.lineEnd();
    }
    writeMarksLegend(out, s, 5, rows);
    for (const Driver& d : kDrivers) {
        if (auto stats = gatherLapStatistics(s, d.slot, rows))
            writeStatisticsBlock(out, d.name, *stats, s.trackLength, s.unitsSign);
    }
}

HtmlReportLayout raceHtmlLayout(const SessionState& s) {
    return {"Race", {{"Leader", 1, 0}, {"Driver", 3, 2}, {"Pursuit", 5, 4}}, s.maxLapsPractice};
}

void writeRaceReport(Context& ctx) {
    saveReport(
        ctx, [&](TextSink& out) { writeRaceReportText(out, ctx.state); },
        [&ctx] { return htmlReport(ctx, raceHtmlLayout(ctx.state)); });
}

}  // namespace tvx
