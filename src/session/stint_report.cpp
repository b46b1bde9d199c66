/*
 * Turns the figures of the own kart's stints and drivers into texts and lays them out as the
 * tables of the text report. The figures come in ready in a LapStints; the broken rules are worked
 * out on the way by stintBreaks. stintRows and driverRows give bare texts without padding, so that
 * another report can lay them out its own way, and writeStintTables pads them to fixed columns.
 * Nothing is kept between calls.
 */
#include "session/stint_report.h"

#include <tuple>
#include <utility>

#include "core/characters.h"
#include "core/output.h"
#include "core/time_text.h"

namespace tvx {

const char* const kShortStopLegend = "  < a stop under the shortest pit stop";

namespace {

// A text of blanks alone comes out empty: the search then gives npos, and erasing npos characters
// from 0 clears it.
std::string trimmed(std::string t) {
    t.erase(0, t.find_first_not_of(' '));
    return t;
}

std::string duration(Hundredths d) { return trimmed(timeText(d, 0)); }

// A shortfall or an excess in whole seconds rounded up: a rule broken never reads 0:00, and
// with the driving time (rounded down) it makes the rule's figure.
std::string durationUp(Hundredths d) { return duration(upToSecond(d)); }

// The best and average lap of some laps, as the statistics block writes them.
std::pair<std::string, std::string> bestAndAverage(const std::optional<LapStatistics>& laps) {
    // Two empty texts where no lap counts, so the table shows blanks rather than the figures of no
    // laps.
    if (!laps || laps->counting == 0) return {};
    const StatisticsFigures f = statisticsFigures(*laps, 0, -1);
    return {trimmed(f.fast), trimmed(f.average)};
}

std::string lapCount(const std::optional<LapStatistics>& laps) {
    return std::to_string(laps ? laps->count : 0);
}

std::string right(const std::string& text, int width) {
    const int n = characterCount(text);
    return n >= width ? text : std::string(static_cast<std::size_t>(width - n), ' ') + text;
}

// A text as wide as its field or wider is returned whole, so a name over eight characters moves
// the rest of its row to the right instead of being cut.
std::string left(const std::string& text, int width) {
    const int n = characterCount(text);
    return n >= width ? text : text + std::string(static_cast<std::size_t>(width - n), ' ');
}

// A table row without the blanks at its end.
void writeRow(TextSink& out, std::string row) {
    row.erase(row.find_last_not_of(' ') + 1);
    writeLine(out, row);
}

}  // namespace

std::vector<StintRow> stintRows(const LapStints& s) {
    std::vector<StintRow> rows;
    for (const StintFigures& f : s.stints) {
        StintRow row;
        row.stint = std::to_string(f.stint.number);
        row.driver = s.driverName(f.stint.driver);
        row.start = clockTextOf(f.stint.start);
        row.length = duration(f.stint.length());
        row.laps = lapCount(f.laps);
        std::tie(row.best, row.average) = bestAndAverage(f.laps);
        // An open stop has no final pit time, so it is tested first; a running stint fits neither
        // case and leaves the field empty.
        if (f.stopOpen) row.pit = "in pits";
        else if (!f.stint.running) row.pit = trimmed(timeText(f.stint.pitTime, 1));
        row.shortStop = f.stint.shortStop;
        const StintBreaks broke = stintBreaks(s.rules, f.stint, s.greenFlag, s.raceEnd);
        if (broke.overLongest != Hundredths{})
            row.broken.push_back("over the longest stint by " +
                                 trimmed(timeText(broke.overLongest, 1)));
        if (broke.underShortest != Hundredths{})
            row.broken.push_back("under the shortest stint by " +
                                 trimmed(timeText(broke.underShortest, 1)));
        if (broke.inClosedLane) row.broken.push_back("came in while the pit lane was closed");
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<DriverRow> driverRows(const LapStints& s) {
    // Either limit is enough for a driver who breaks nothing to read "within"; with neither set
    // the field stays empty.
    const bool limited = s.rules.minDriving != Hundredths{} || s.rules.maxDriving != Hundredths{};
    std::vector<DriverRow> rows;
    for (const DriverFigures& f : s.drivers) {
        DriverRow row;
        row.driver = f.total.name;
        row.driving = duration(f.total.driving);
        row.stints = std::to_string(f.total.stints);
        row.laps = lapCount(f.laps);
        row.pace = bestAndAverage(f.laps).second;
        // With a minimum of 60 minutes, a driver at 48:00.4 shows 48:00 driven and is short by
        // 11:59.6, rounded up to 12:00, so the two add up to the minimum.
        if (f.total.shortOfMinimum > Hundredths{})
            row.rules = "short by " + durationUp(f.total.shortOfMinimum);
        else if (f.overMaximumBy > Hundredths{})
            row.rules = "over by " + durationUp(f.overMaximumBy);
        else if (limited) row.rules = "within";
        rows.push_back(std::move(row));
    }
    return rows;
}

void writeStintTables(TextSink& out, const LapStints& s, const std::vector<std::string>& rules) {
    writeLine(out, "");
    for (const std::string& line : rules) writeLine(out, "  " + line);
    writeLine(out, "");
    writeLine(out, " Stint  Driver    Start       Length  Laps    Best  Average      Pit");
    bool marked = false;
    const std::vector<StintRow> rows = stintRows(s);
    for (const StintRow& r : rows) {
        // The field widths add up to the heading's 68 characters, so the mark of a short stop
        // stands just right of the Pit column. A width changed here needs the same change in the
        // heading.
        writeRow(out, right(r.stint, 6) + "  " + left(r.driver, 8) + "  " + left(r.start, 8) +
                          right(r.length, 10) + right(r.laps, 6) + right(r.best, 8) +
                          right(r.average, 9) + right(r.pit, 9) +
                          (r.shortStop ? std::string(1, kShortStopMark) : ""));
        marked = marked || r.shortStop;
    }
    if (marked) writeLine(out, kShortStopLegend);
    for (const StintRow& r : rows)
        for (const std::string& broke : r.broken)
            writeLine(out, "  Stint " + r.stint + " " + broke);
    const std::vector<DriverRow> drivers = driverRows(s);
    // Without driver rows their heading is left out too, and the part ends with the stints.
    if (drivers.empty()) return;
    writeLine(out, "");
    writeLine(out, " Driver       Driving  Stints  Laps     Pace  Rules");
    for (const DriverRow& r : drivers) {
        writeRow(out, " " + left(r.driver, 8) + right(r.driving, 12) + right(r.stints, 8) +
                          right(r.laps, 6) + right(r.pace, 9) + "  " + r.rules);
    }
}

}  // namespace tvx
