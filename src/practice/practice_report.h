#pragma once
#include "core/text_sink.h"
#include "session/context.h"
#include "session/html_report.h"

namespace tvx {

// Key 8 of the menu after practice: asks for the file name and writes the report.
void writePracticeReport(Context& ctx);

// The report itself: header with the kart headings, the lap table, a statistics block for
// every kart with a counted lap.
void writePracticeReportText(TextSink& out, const SessionState& s);

// Practice as the HTML report shows it: the five karts by identifier ("Car N" without one).
HtmlReportLayout practiceHtmlLayout(const SessionState& s);

}  // namespace tvx
