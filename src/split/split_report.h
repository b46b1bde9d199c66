#pragma once
#include "core/text_sink.h"
#include "session/context.h"
#include "session/html_report.h"
#include "session/lap_model.h"

namespace tvx {

// The save command of the split format: asks for the file name, writes the report and returns.
void writeSplitReport(Context& ctx);

// The report's text: header, date and time of the reading taken now, the table of stored
// lines (one row per slot, the three karts side by side in print zones) and the closing line.
void writeSplitReportText(TextSink& out, Context& ctx);

// The split format's laps: three karts (F1 to F3), each lap with its intervals.
const LapShape& splitLaps();
// The split report as one HTML page: every lap with its intervals and the lap in progress; no
// statistics, as the text report has none.
std::string splitHtmlReport(Context& ctx);

}  // namespace tvx
