#include "practice/practice_report.h"

#include "core/output.h"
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
    for (int k = 1; k <= 5; ++k) {
        if (auto stats = gatherLapStatistics(s, k, s.maxLapsPractice)) {
            writeStatisticsBlock(out, s.carName[k], *stats, s.trackLength, s.unitsSign);
        }
    }
}

HtmlReportLayout practiceHtmlLayout(const SessionState& s) {
    HtmlReportLayout layout{"Practice", {}, s.maxLapsPractice};
    for (int k = 1; k <= 5; ++k)
        layout.karts.push_back(
            {s.carName[k].empty() ? "Car " + std::to_string(k) : s.carName[k], k, 0});
    return layout;
}

void writePracticeReport(Context& ctx) {
    saveReport(
        ctx, [&ctx](TextSink& out) { writePracticeReportText(out, ctx.state); },
        [&ctx] { return htmlReport(ctx, practiceHtmlLayout(ctx.state)); });
}

}  // namespace tvx
