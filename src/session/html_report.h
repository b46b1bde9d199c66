#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "session/context.h"
#include "session/lap_model.h"

namespace tvx {

// A report as one self-contained HTML page (no script, nothing fetched): the session's date and
// time, its format, every lap of every kart from the session's laps (the fastest marked, a lap
// that counts for nothing marked), the statistics the text report gives (the same figures),
// and the lap times as an inline SVG chart; with the team's rules or a stop, the rules, the own
// kart's stints and each driver's totals as the text report has them. It prints on A4.

// What a format shows of itself beside its laps.
struct HtmlReportLayout {
    std::string format;      // "Race", "Practice" or "Split times"
    bool statistics = true;  // the statistics block of every kart, as the text report has
};

// One lap as the page shows it.
struct HtmlLap {
    std::string lap;                     // its number
    std::string time;                    // its time as the screen shows it
    Hundredths duration{};               // the time it stands for, cut to the tenth
    std::string split;                   // race: behind the kart ahead
    std::vector<std::string> intervals;  // split format: its interval times
    bool best = false;                   // the fastest lap of its kart
    // false for a double press shown as 0:00.0, a lap marked not counting, a lap in progress
    bool counts = true;
    bool inProgress = false;  // split format: the intervals of the lap not yet completed
    bool estimated = false;   // a correction put in one of its crossings
};
std::vector<HtmlLap> htmlLaps(const SessionKart& kart);

// The page. The session's date and time are those of its green flag, counted from the
// terminal's start date. `rules`: the team's rules as the text report lists them, shown with
// the own kart's stints.
std::string htmlReport(Context& ctx, const HtmlReportLayout& layout, const LapModel& model,
                       const std::vector<std::string>& rules = {});

// Whether a report file name asks for the HTML page: it ends in ".html" or ".htm", any case.
bool isHtmlName(std::string_view name);

// Text with &, <, >, " and ' written as entities.
std::string htmlEscaped(std::string_view text);

}  // namespace tvx
