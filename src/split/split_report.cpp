#include "split/split_report.h"

#include <string>

#include "core/output.h"
#include "session/report.h"
#include "split/split_screen.h"

namespace tvx {

namespace {
// The width of a standard stored line ("  1   1   0:20.0 "): an empty slot followed by another
// kart's line takes this many blanks, so every line stands in its own kart's zones.
constexpr std::size_t kLineWidth = 17;
}  // namespace

void writeSplitReportText(TextSink& out, Context& ctx) {
    const SessionState& s = ctx.state;
    writeReportHeader(out, "Brelmond", "v1.1", 78);
    // One reading for both, so the date and the time never disagree around midnight.
    Hundredths now = ctx.clock();
    writeLine(out, "  Date: " + ctx.con.dateText(now) + "   Time:" + ctx.con.clockText(now));
    writeLine(out, "");
    for (int row = 1; row <= s.maxLapsSplit; ++row) {
        int lastFilled = 0;
        for (int k = 1; k <= 3; ++k) {
            if (!s.history(k, row).empty()) lastFilled = k;
        }
        for (int k = 1; k <= 3; ++k) {
            const std::string& line = s.history(k, row);
            if (line.empty() && k < lastFilled) {
                writeZoned(out, std::string(kLineWidth, ' '));
            } else {
                writeZoned(out, line);
            }
        }
        writeLine(out, "");
    }
    writeMarksLegend(out, s, 3, s.maxLapsSplit);
    writeLine(out, "");
    writeLine(out, "Remaining analysis unavailable yet.  Stay tuned.");
}

const LapShape& splitLaps() {
    static const LapShape shape{FormatId::Split, splitTiming, {}, {}, LapColumns::Intervals};
    return shape;
}

std::string splitHtmlReport(Context& ctx) {
    return htmlReport(ctx, {"Split times", false}, lapModel(ctx.state, splitLaps()));
}

void writeSplitReport(Context& ctx) {
    saveReport(
        ctx, [&ctx](TextSink& out) { writeSplitReportText(out, ctx); },
        [&ctx] { return splitHtmlReport(ctx); });
}

}  // namespace tvx
