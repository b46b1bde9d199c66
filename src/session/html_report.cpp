/*
 * Builds a session report as one HTML string. htmlReport writes the head, turns each kart's laps
 * into display rows with htmlLaps, writes those rows as a table and keeps them for chartSvg, which
 * runs last. Table and chart thus work from the same rows and agree on which laps count and which
 * is fastest. The stint section stands between them when the model carries stints. Kart names and
 * rule lines go through htmlEscaped at the point where they enter the markup, so callers pass them
 * plain. Nothing is kept from one call to the next.
 */
#include "session/html_report.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "core/time_text.h"
#include "session/corrections.h"
#include "session/report.h"
#include "session/stint_report.h"

namespace tvx {

namespace {

// The class names here are the ones htmlReport and the table helpers write, so a rename must be
// made on both sides. The marks are inline-block because a row's line-through does not reach into
// such a box: "not counting" stays readable beside a struck-out time. The print rules ask for
// exact colours, as browsers tend to drop backgrounds on paper.
constexpr const char* kStyle = R"(
:root { color-scheme: light; }
body { font: 11pt/1.4 "DejaVu Sans", Arial, sans-serif; color: #000; background: #fff;
  margin: 2em auto; max-width: 60em; padding: 0 1em; }
h1 { font-size: 18pt; margin: 0 0 .2em; }
h2 { font-size: 13pt; margin: 1.2em 0 .4em; }
p.session { margin: 0 0 1em; }
.karts { display: flex; flex-wrap: wrap; gap: 1.5em; }
section.kart { break-inside: avoid; page-break-inside: avoid; }
table { border-collapse: collapse; font-variant-numeric: tabular-nums; }
th, td { border: 1px solid #888; padding: .15em .6em; text-align: right; }
th { background: #eee; }
tr.best td { font-weight: bold; background: #dfd; }
tr.not-counting td { color: #777; text-decoration: line-through; }
tr.estimated td { font-style: italic; }
tr.in-progress td { color: #555; }
.mark { font-size: 8pt; font-weight: normal; text-decoration: none; display: inline-block; }
table.statistics th { text-align: left; }
figure { margin: 1.5em 0; break-inside: avoid; page-break-inside: avoid; }
svg { width: 100%; height: auto; }
svg text { font: 9px sans-serif; }
.legend span { margin-right: 1.5em; }
footer { margin-top: 2em; font-size: 8pt; color: #555; }
@page { size: A4; margin: 15mm; }
@media print {
  body { margin: 0; max-width: none; padding: 0; font-size: 10pt; }
  th { background: #eee !important; -webkit-print-color-adjust: exact; print-color-adjust: exact; }
  tr.best td { background: #dfd !important; -webkit-print-color-adjust: exact;
    print-color-adjust: exact; }
}
)";

// Picked by a kart's place in the list, modulo the size, in both the lines and the legend; a sixth
// kart would share the first colour.
constexpr const char* kColours[] = {"#1f5fbf", "#c0392b", "#2e8b3a", "#8e44ad", "#d68910"};

// Drops leading blanks only. A text of nothing but blanks becomes empty, since npos as the length
// erases to the end.
std::string trimmed(std::string t) {
    t.erase(0, t.find_first_not_of(' '));
    return t;
}

// The lap-time chart: one line a kart, lap number across, time up; the fastest lap ringed.
std::string chartSvg(const std::vector<std::pair<std::string, std::vector<HtmlLap>>>& karts) {
    // The time range comes from the counting laps alone, so a double press or a very long excluded
    // lap cannot flatten the curve. The lap count takes in every row, counting or not, because a
    // row's place in the list is its place across the chart.
    Hundredths low{}, high{};
    std::size_t most = 0;
    bool any = false;
    for (const auto& [name, laps] : karts) {
        most = std::max(most, laps.size());
        for (const HtmlLap& l : laps) {
            if (!l.counts) continue;
            if (!any || l.duration < low) low = l.duration;
            if (!any || l.duration > high) high = l.duration;
            any = true;
        }
    }
    // With no counting lap there is no range to scale by, so the page gets no figure at all.
    if (!any) return {};
    constexpr double kWidth = 720, kHeight = 260, kLeft = 52, kRight = 12, kTop = 12, kBottom = 28;
    // The span is at least 100 hundredths, one second, so that equal laps do not make the divisor
    // in y zero. Laps of 30.0 and 32.0 give a span of 200 and a scale from 2980 to 3220. If both
    // are 30.0, the scale runs from 2990 to 3010 and the line lies halfway up.
    const double span = std::max<double>(static_cast<double>((high - low).count()), 100);
    const double bottom = static_cast<double>(low.count()) - span * 0.1;
    const double top = static_cast<double>(high.count()) + span * 0.1;
    // Takes a row's place counted from 1, not its printed lap number. With five rows the second is
    // at 52 + 656 * 1/4 = 216; a single row goes to the middle, 380, as most - 1 would be a zero
    // divisor.
    auto x = [&](std::size_t lap) {
        return kLeft +
               (kWidth - kLeft - kRight) *
                   (most <= 1 ? 0.5 : static_cast<double>(lap - 1) / static_cast<double>(most - 1));
    };
    // SVG's y grows downwards, so the time is subtracted from the top value and slower laps come
    // out higher. On the scale 2980 to 3220, a lap of 3200 is at 12 + 220 * 20/240, about 30.
    auto y = [&](Hundredths t) {
        return kTop +
               (kHeight - kTop - kBottom) * (top - static_cast<double>(t.count())) / (top - bottom);
    };
    char buf[256];
    std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 720 260\" "
        "role=\"img\" aria-label=\"Lap times\">\n";
    std::snprintf(buf, sizeof buf,
                  "<rect x=\"%.0f\" y=\"%.0f\" width=\"%.0f\" height=\"%.0f\" fill=\"none\" "
                  "stroke=\"#888\"/>\n",
                  kLeft, kTop, kWidth - kLeft - kRight, kHeight - kTop - kBottom);
    svg += buf;
    // Labels the slowest and fastest counting time at their own heights. The 3 added to y brings
    // the text's baseline down so that the label sits about level with its value.
    for (Hundredths t : {low, high}) {
        std::snprintf(buf, sizeof buf,
                      "<text x=\"%.0f\" y=\"%.1f\" text-anchor=\"end\">%s</text>\n", kLeft - 4,
                      y(t) + 3, trimmed(timeText(t, 1)).c_str());
        svg += buf;
    }
    // If there is one row, both labels are the same and fall on the same spot.
    for (std::size_t lap : {std::size_t{1}, most}) {
        std::snprintf(buf, sizeof buf,
                      "<text x=\"%.1f\" y=\"%.0f\" text-anchor=\"middle\">lap %zu</text>\n", x(lap),
                      kHeight - 10, lap);
        svg += buf;
    }
    for (std::size_t k = 0; k < karts.size(); ++k) {
        const char* colour = kColours[k % std::size(kColours)];
        // A kart without a counting lap would give a polyline with no points. It is passed over
        // here but still stands in the legend, and the colours of the karts after it do not shift,
        // as k goes on counting.
        if (std::none_of(karts[k].second.begin(), karts[k].second.end(),
                         [](const HtmlLap& l) { return l.counts; }))
            continue;
        std::string points;
        // A lap that does not count adds no point but still uses up its place, so the line runs
        // straight from the lap before it to the lap after it.
        for (std::size_t i = 0; i < karts[k].second.size(); ++i) {
            const HtmlLap& l = karts[k].second[i];
            if (!l.counts) continue;
            std::snprintf(buf, sizeof buf, "%s%.1f,%.1f", points.empty() ? "" : " ", x(i + 1),
                          y(l.duration));
            points += buf;
        }
        svg += "<polyline fill=\"none\" stroke=\"" + std::string(colour) +
               "\" stroke-width=\"1.5\" points=\"" + points + "\"/>\n";
        // Rings are written after the line because SVG paints later elements on top. Laps that tie
        // for the fastest are each ringed.
        for (std::size_t i = 0; i < karts[k].second.size(); ++i) {
            const HtmlLap& l = karts[k].second[i];
            if (!l.best) continue;
            std::snprintf(buf, sizeof buf,
                          "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"4\" fill=\"none\" stroke=\"%s\" "
                          "stroke-width=\"2\"><title>%s best lap %s</title></circle>\n",
                          x(i + 1), y(l.duration), colour, htmlEscaped(karts[k].first).c_str(),
                          l.time.c_str());
            svg += buf;
        }
    }
    svg += "</svg>\n";
    std::string legend = "<figcaption class=\"legend\">";
    for (std::size_t k = 0; k < karts.size(); ++k) {
        legend += "<span style=\"color:" + std::string(kColours[k % std::size(kColours)]) +
                  "\">&#9644; " + htmlEscaped(karts[k].first) + "</span>";
    }
    legend += "(a ring marks the fastest lap)</figcaption>\n";
    return "<figure class=\"chart\">\n" + svg + legend + "</figure>\n";
}

// Written only in a page that has stints, so every other page stays as it was.
constexpr const char* kStintStyle = R"(
section.stints { break-inside: avoid; page-break-inside: avoid; }
section.stints table { margin-bottom: 1em; }
ul.rules { margin: 0 0 1em; padding-left: 1.2em; }
tr.short-stop td { background: #fdd; }
)";

// Makes one table row with the same tag for each cell. The texts are escaped but the tag is
// written as it is, so it must be a plain element name.
std::string cells(const char* tag, const std::vector<std::string>& texts) {
    std::string row = "<tr>";
    for (const std::string& t : texts)
        row += "<" + std::string(tag) + ">" + htmlEscaped(t) + "</" + tag + ">";
    return row + "</tr>\n";
}

// The own kart's stints and each driver's totals, with the rules above them.
std::string stintSection(const LapStints& stints, const std::string& kart,
                         const std::vector<std::string>& rules) {
    std::string out = "<section class=\"stints\">\n<h2>Stints of " + htmlEscaped(kart) + "</h2>\n";
    if (!rules.empty()) {
        out += "<ul class=\"rules\">\n";
        for (const std::string& line : rules) {
            // The text report's columns of blanks read as one blank here.
            std::string text;
            // Adds a blank only if the text is empty or does not already end in one: "a   b"
            // becomes "a b", and a leading run shrinks to a single blank. The empty test also
            // keeps back() from being called on an empty string.
            for (char c : line)
                if (c != ' ' || text.empty() || text.back() != ' ') text += c;
            out += "<li>" + htmlEscaped(text) + "</li>\n";
        }
        out += "</ul>\n";
    }
    out += "<table class=\"stints\">\n<thead>" +
           cells("th", {"Stint", "Driver", "Start", "Length", "Laps", "Best", "Average", "Pit"}) +
           "</thead>\n<tbody>\n";
    for (const StintRow& r : stintRows(stints)) {
        out += r.shortStop ? "<tr class=\"short-stop\">" : "<tr>";
        // Pointers avoid copying the strings into the list. The pit text is left out of this loop
        // because its cell may also have to hold the short-stop mark.
        for (const std::string* t :
             {&r.stint, &r.driver, &r.start, &r.length, &r.laps, &r.best, &r.average})
            out += "<td>" + htmlEscaped(*t) + "</td>";
        out += "<td>" + htmlEscaped(r.pit);
        if (r.shortStop) out += " <span class=\"mark\">under the shortest stop</span>";
        out += "</td></tr>\n";
    }
    out += "</tbody>\n</table>\n";
    // The broken rules are gathered first, so that the list is opened only when it has an item; an
    // empty ul would still take up room on the page.
    std::string broken;
    for (const StintRow& r : stintRows(stints))
        for (const std::string& broke : r.broken)
            broken += "<li>Stint " + htmlEscaped(r.stint) + " " + htmlEscaped(broke) + "</li>\n";
    if (!broken.empty()) out += "<ul class=\"broken\">\n" + broken + "</ul>\n";
    const std::vector<DriverRow> drivers = driverRows(stints);
    if (!drivers.empty()) {
        out += "<table class=\"drivers\">\n<thead>" +
               cells("th", {"Driver", "Driving", "Stints", "Laps", "Pace", "Rules"}) +
               "</thead>\n<tbody>\n";
        for (const DriverRow& r : drivers)
            out += cells("td", {r.driver, r.driving, r.stints, r.laps, r.pace, r.rules});
        out += "</tbody>\n</table>\n";
    }
    return out + "</section>\n";
}

// The figures are trimmed because blanks that line up columns in plain text have no use in a cell.
// The two totals have no speed and pass an empty text, which keeps three cells in the row.
std::string statisticsTable(const StatisticsFigures& f) {
    auto row = [](const char* what, const std::string& time, const std::string& speed) {
        return "<tr><th>" + std::string(what) + "</th><td>" + htmlEscaped(time) + "</td><td>" +
               htmlEscaped(speed) + "</td></tr>\n";
    };
    return "<table class=\"statistics\">\n" + row("Total track time", trimmed(f.total), "") +
           row("Completed laps", trimmed(f.laps), "") +
           row("Fast lap", trimmed(f.fast), trimmed(f.fastSpeed) + f.unit) +
           row("Slow lap", trimmed(f.slow), trimmed(f.slowSpeed) + f.unit) +
           row("Average lap", trimmed(f.average), trimmed(f.averageSpeed) + f.unit) + "</table>\n";
}

}  // namespace

// Only the name's letters are lowered, and only A to Z, so the suffixes passed in must be lower
// case. The length test comes first because the subtraction below would wrap round for a name
// shorter than the suffix. "Race.HTM" passes, and so does a bare ".html".
bool isHtmlName(std::string_view name) {
    auto endsWith = [&](std::string_view suffix) {
        if (name.size() < suffix.size()) return false;
        std::string_view tail = name.substr(name.size() - suffix.size());
        return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
            return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
        });
    };
    return endsWith(".html") || endsWith(".htm");
}

// Works byte by byte, so UTF-8 sequences go through unchanged. It does not recognise entities
// already there: "<" becomes "&lt;", and a second pass would turn that into "&amp;lt;". Escape a
// text once, where it is put in the page.
std::string htmlEscaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

// Makes one row a lap in the kart's order, then a last row for a lap still in progress if it has
// intervals. The fastest lap is found in a second pass, since it is not known until the rows are
// complete.
std::vector<HtmlLap> htmlLaps(const SessionKart& kart) {
    auto shown = [](Hundredths h) { return trimmed(timeText(h, 1)); };
    auto intervalTexts = [&shown](const std::vector<LapInterval>& intervals) {
        std::vector<std::string> texts;
        texts.reserve(intervals.size());
        for (const LapInterval& i : intervals)
            texts.push_back(shown(i.time) + (i.estimated ? " (estimated)" : ""));
        return texts;
    };
    std::vector<HtmlLap> laps;
    for (const SessionLap& l : kart.laps) {
        HtmlLap lap;
        lap.lap = std::to_string(l.lap);
        lap.time = shown(l.time);
        // The time as shown, not the exact one, so two laps that print the same time also compare
        // equal.
        lap.duration = l.shownTime();
        lap.counts = l.counts();
        lap.estimated = l.status == LapStatus::Estimated;
        // A gap ahead of the kart ahead reads with a minus sign, as on the screen.
        if (l.split) lap.split = *l.split < Hundredths{} ? "-" + shown(-*l.split) : shown(*l.split);
        lap.intervals = intervalTexts(l.intervals);
        laps.push_back(std::move(lap));
    }
    if (!kart.inProgress.empty()) {
        // The split format's lap in progress: its intervals so far, as the text report has.
        HtmlLap lap;
        // Time and duration stay empty for this row; counts = false keeps it from being taken as a
        // fastest lap of zero and from the chart's range.
        lap.lap = std::to_string(kart.inProgressLap);
        lap.counts = false;
        lap.inProgress = true;
        lap.intervals = intervalTexts(kart.inProgress);
        laps.push_back(std::move(lap));
    }
    std::optional<Hundredths> best;
    for (const HtmlLap& l : laps)
        if (l.counts && (!best || l.duration < *best)) best = l.duration;
    // Marks every counting lap equal to the best, so a tie gives several. The counts test is
    // needed because an excluded lap may have the very same time.
    for (HtmlLap& l : laps) l.best = l.counts && best && l.duration == *best;
    return laps;
}

std::string htmlReport(Context& ctx, const HtmlReportLayout& layout, const LapModel& model,
                       const std::vector<std::string>& rules) {
    const SessionState& s = ctx.state;
    const CalendarDate startDate = ctx.con.terminal().startDate();
    const std::string when =
        dateTextOf(startDate, s.greenFlagTime) + ", " + clockTextOf(s.greenFlagTime);
    std::string names;
    for (const SessionKart& k : model.karts) names += (names.empty() ? "" : ", ") + k.name;

    std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    page += "<title>" + htmlEscaped(layout.format) + " report, " + when + "</title>\n";
    page += "<style>" + std::string(kStyle) + (model.stints ? kStintStyle : "") +
            "</style>\n</head>\n<body>\n";
    page += "<h1>" + htmlEscaped(layout.format) + " report</h1>\n";
    page += "<p class=\"session\">Session of <span class=\"date\">" + when +
            "</span> &middot; <span class=\"format\">" + htmlEscaped(layout.format) +
            "</span> &middot; <span class=\"karts\">" + htmlEscaped(names) + "</span></p>\n";

    // Collects the rows in kart order for the chart, which is written after the tables.
    std::vector<std::pair<std::string, std::vector<HtmlLap>>> all;
    page += "<div class=\"karts\">\n";
    for (const SessionKart& k : model.karts) {
        std::vector<HtmlLap> laps = htmlLaps(k);
        page += "<section class=\"kart\">\n<h2>" + htmlEscaped(k.name) + "</h2>\n";
        page += "<table class=\"laps\">\n<thead><tr><th>Lap</th><th>Time</th>";
        if (k.splits) page += "<th>Split</th>";
        // The widest row sets the number of interval columns. If a full lap has three intervals
        // and the lap in progress has one, the latter gets two empty cells and the borders stay
        // whole.
        std::size_t intervals = 0;
        for (const HtmlLap& l : laps) intervals = std::max(intervals, l.intervals.size());
        for (std::size_t i = 1; i <= intervals; ++i)
            page += "<th>Int " + std::to_string(i) + "</th>";
        page += "</tr></thead>\n<tbody>\n";
        for (const HtmlLap& l : laps) {
            // The first three classes exclude one another, as htmlLaps gives best only to a
            // counting lap and sets counts to false for one in progress. Only "estimated" can join
            // another, and so only it needs a separating blank, as in "best estimated".
            std::string classes = l.best ? "best" : "";
            if (l.inProgress) classes += "in-progress";
            else if (!l.counts) classes += "not-counting";
            if (l.estimated) classes += std::string(classes.empty() ? "" : " ") + "estimated";
            page += classes.empty() ? "<tr>" : "<tr class=\"" + classes + "\">";
            page += "<td>" + htmlEscaped(l.lap) + "</td><td>" + htmlEscaped(l.time);
            if (l.best) page += " <span class=\"mark\">best</span>";
            if (l.inProgress) page += "<span class=\"mark\">in progress</span>";
            else if (!l.counts) page += " <span class=\"mark\">not counting</span>";
            if (l.estimated) page += " <span class=\"mark\">estimated</span>";
            page += "</td>";
            if (k.splits) page += "<td>" + htmlEscaped(l.split) + "</td>";
            for (std::size_t i = 0; i < intervals; ++i)
                page +=
                    "<td>" + (i < l.intervals.size() ? htmlEscaped(l.intervals[i]) : "") + "</td>";
            page += "</tr>\n";
        }
        page += "</tbody>\n</table>\n";
        // No table is written for a kart without a timed lap, where lapStatistics has no value.
        if (layout.statistics) {
            if (auto stats = lapStatistics(k))
                page += statisticsTable(statisticsFigures(*stats, s.trackLength, s.unitsSign));
        }
        page += "</section>\n";
        // The rows are moved, so this has to stay after the last use of laps in the loop.
        all.emplace_back(k.name, std::move(laps));
    }
    page += "</div>\n";
    if (model.stints) {
        // The lookup gives null if the stints' kart is not among the model's karts; the heading
        // then goes without a name.
        const SessionKart* own = model.kart(model.stints->kart);
        page += stintSection(*model.stints, own ? own->name : std::string(), rules);
    }
    page += chartSvg(all);
    page += "<footer>TORVANEX</footer>\n</body>\n</html>\n";
    return page;
}

}  // namespace tvx
