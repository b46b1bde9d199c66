#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text_sink.h"
#include "session/context.h"

namespace tvx {

// A report being written: lines end with CR LF, the column is tracked for the print zones.
class ReportText : public TextSink {
public:
    void put(std::string_view text) override;
    void lineEnd() override;
    int column() const override { return column_; }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
    int column_ = 0;
};

// The rows of a failed save's message: the name and the reason with "Press any key." on one
// row when they fit in 79 columns; else the name shortened in its middle to its own row, and
// the whole reason and the prompt word by word on the rows after it.
std::vector<std::string> saveFailureRows(const std::string& name, const std::string& reason);

// The row that says a save succeeded: how many laps, and the file's full path (shortened in
// its middle to fit the row).
std::string savedRow(const std::string& path, int laps);

// The save command of every format: asks for the file name at row 10, column 1, writes the
// report that `write` produces (or, for a name ending in .html, the page `html` makes), and
// returns. A report that cannot be written is named with its reason from row 11 until a key
// is pressed; nothing else changes. One that is written is left in ctx.lastSave, for the menu
// to say so (savedRow).
void saveReport(Context& ctx, const std::function<void(TextSink&)>& write,
                const std::function<std::string()>& html = {});

// The first two header lines: the brand word after "VELDO RACING" and the version line padded
// to `versionWidth` characters, then the empty third line.
void writeReportHeader(TextSink& out, std::string_view brandWord, std::string_view version,
                       int versionWidth);

// Lap statistics of one driver (lapStatistics gathers them from the session's laps).
struct LapStatistics {
    Hundredths total{}, fastest{}, slowest{};
    int count = 0;
    Hundredths countingTotal{};  // the laps that count (all but those marked not counting)
    int counting = 0;
};
// The line below a report's table saying what its marks mean, written when a stored line
// 1..rows of columns 1..columns carries one; whether it was.
bool writeMarksLegend(TextSink& out, const SessionState& state, int columns, int rows);
// The figures of the statistics block, each as the block writes it: the total track time, the
// completed laps, the fast, slow and average lap times and their speeds ("###.##") with the
// unit (" mph" for unitsSign -1, " kph" for 1).
struct StatisticsFigures {
    std::string total, laps, fast, fastSpeed, slow, slowSpeed, average, averageSpeed, unit;
};
StatisticsFigures statisticsFigures(const LapStatistics& stats, double trackLength, int unitsSign);
// The six-line statistics block: empty line, "Driver = " name, total and laps, fast, slow and
// average lap with their speeds in mph (unitsSign -1) or kph (1).
void writeStatisticsBlock(TextSink& out, std::string_view driverName, const LapStatistics& stats,
                          double trackLength, int unitsSign);

}  // namespace tvx
