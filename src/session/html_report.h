#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "session/context.h"

namespace tvx {

// A report as one self-contained HTML page (no script, nothing fetched): the session's date and
// time, its format, every lap of every kart from the stored lines (the fastest marked, a lap
// that counts for nothing marked), the statistics the text report gives (the same figures),
// and the lap times as an inline SVG chart. It prints on A4.

// What a format shows of itself: its name, its karts and where their lines are stored.
struct HtmlKart {
    std::string name;
    int column = 0;       // the column of its stored lines
    int splitColumn = 0;  // race: the column of its splits behind the kart ahead; 0 for none
};
struct HtmlReportLayout {
    std::string format;  // "Race", "Practice" or "Split times"
    std::vector<HtmlKart> karts;
    int rows = 0;            // stored lines per column
    bool intervals = false;  // split format: a kart's lines are intervals and laps
    bool statistics = true;  // the statistics block of every kart, as the text report has
};

// One lap as the page shows it, from a kart's stored lines.
struct HtmlLap {
    std::string lap;                     // its number, as stored
    std::string time;                    // its time text, as stored
    Hundredths duration{};               // the time it stands for
    std::string split;                   // race: behind the kart ahead
    std::vector<std::string> intervals;  // split format: its interval times
    bool best = false;                   // the fastest lap of its kart
    // false for a double press stored as 0:00.0, a lap marked not counting, a lap in progress
    bool counts = true;
    bool inProgress = false;  // split format: the intervals of the lap not yet completed
    bool estimated = false;   // a correction put in one of its crossings
};
std::vector<HtmlLap> htmlLaps(const SessionState& state, const HtmlReportLayout& layout,
                              const HtmlKart& kart);

// The page. The session's date and time are those of its green flag, counted from the
// terminal's start date.
std::string htmlReport(Context& ctx, const HtmlReportLayout& layout);

// Whether a report file name asks for the HTML page: it ends in ".html" or ".htm", any case.
bool isHtmlName(std::string_view name);

// Text with &, <, >, " and ' written as entities.
std::string htmlEscaped(std::string_view text);

}  // namespace tvx
