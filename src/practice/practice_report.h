#pragma once
#include "core/text_sink.h"
#include "session/context.h"
#include "session/html_report.h"
#include "session/lap_model.h"

namespace tvx {

// Key 8 of the menu after practice: asks for the file name and writes the report.
void writePracticeReport(Context& ctx);

// The report itself: header with the kart headings, the lap table, a statistics block for
// every kart with a counted lap.
void writePracticeReportText(TextSink& out, const SessionState& s);

// Practice's laps: the five karts (F1 to F5) by identifier ("Car N" without one).
const LapShape& practiceLaps();
// The practice report as one HTML page.
std::string practiceHtmlReport(Context& ctx);

}  // namespace tvx
