#pragma once
#include <string>
#include <vector>

#include "core/text_sink.h"
#include "session/lap_model.h"

namespace tvx {

// The own kart's stints and each driver's totals as the reports show them: the text report's
// tables and the HTML page's take their texts from here, so the two say the same.

// One stint: number, driver, start (time of day), length, laps, the best and average of the
// laps that count (empty when none does), and the pit time of the stop that ended it (empty
// for the stint on the track at the end, "in pits" for a stop with no pit-out).
struct StintRow {
    std::string stint, driver, start, length, laps, best, average, pit;
    bool shortStop = false;  // that stop was under the shortest stop
    // What it broke of the team's rules, each as a line says it after "Stint N ".
    std::vector<std::string> broken;
};
std::vector<StintRow> stintRows(const LapStints& stints);

// One driver: the driving time, stints, laps and pace (the average lap), and the driving time
// against the rules: "short by 12:00" of the minimum, "over by 3:00" the maximum, "within"
// them, or empty when neither is set.
struct DriverRow {
    std::string driver, driving, stints, laps, pace, rules;
};
std::vector<DriverRow> driverRows(const LapStints& stints);

// The mark beside a stop under the shortest stop, and the line that says so below the table.
constexpr char kShortStopMark = '<';
extern const char* const kShortStopLegend;

// The text report's part: an empty line, the rules (`rulesLines`, each after two blanks), the
// table of stints with the legend when a stop is marked and a line for each rule a stint broke
// ("  Stint 3 over the longest stint by 1:20.0"), and the table of drivers.
void writeStintTables(TextSink& out, const LapStints& stints,
                      const std::vector<std::string>& rulesLines);

}  // namespace tvx
