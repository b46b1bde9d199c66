#include "practice/practice_report.h"

#include "core/output.h"
#include "practice/practice_screen.h"
#include "session/report.h"

namespace tvx {

void writePracticeReportText(TextSink& out, const SessionState& s) {
    writeReportHeader(out, "GRIDLYNE", "v1.0", 77);
    for (int k = 1; k <= 4; ++k) writeZoned(out, "Lap " + s.carName[k]);
    writeLine(out, "Lap " + s.carName[5]);
    for (int n = 1; n <= s.maxLapsPractice; ++n) {
        for (int k = 1; k <= 5; ++k) writeZoned(out, s.history(k, n));
        out.lineEnd();
    }
    writeMarksLegend(out, s, 5, s.maxLapsPractice);
    for (const SessionKart& kart : lapModel(s, practiceLaps()).karts) {
        if (auto stats = lapStatistics(kart)) {
            writeStatisticsBlock(out, s.carName[kart.column], *stats, s.trackLength, s.unitsSign);
        }
    }
}

const LapShape& practiceLaps() {
    static const LapShape shape{
        FormatId::Practice, [](const SessionState&) { return practiceTiming(); }, {}, {}};
    return shape;
}

std::string practiceHtmlReport(Context& ctx) {
    return htmlReport(ctx, {"Practice"}, lapModel(ctx.state, practiceLaps()));
}

void writePracticeReport(Context& ctx) {
    saveReport(
        ctx, [&ctx](TextSink& out) { writePracticeReportText(out, ctx.state); },
        [&ctx] { return practiceHtmlReport(ctx); });
}

}  // namespace tvx
