#pragma once
#include "core/text_sink.h"
#include "session/context.h"
#include "session/html_report.h"

namespace tvx {

// The save command of the split format: asks for the file name, writes the report and returns.
void writeSplitReport(Context& ctx);

// The report's text: header, date and time of the reading taken now, the table of stored
// lines (one row per slot, the three karts side by side in print zones) and the closing line.
void writeSplitReportText(TextSink& out, Context& ctx);

// The split format as the HTML report shows it: three karts, each lap with its intervals; no
// statistics, as the text report has none.
HtmlReportLayout splitHtmlLayout(const SessionState& s);

}  // namespace tvx
