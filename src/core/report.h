#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/text_sink.h"
#include "shell/context.h"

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

// Writes `bytes` to `path`: into a new file beside it, renamed into place when complete, so a
// failure never leaves a partial file under that name nor destroys an earlier one. Returns the
// reason of a failure, or nothing on success.
std::optional<std::string> writeFileSafely(const std::string& path, const std::string& bytes);

// The save command of every format: asks for the file name at row 10, column 1, writes the
// report that `write` produces, and returns to the redrawn menu. A report that cannot be
// written is named with its reason on row 11 until a key is pressed; nothing else changes.
void saveReport(Context& ctx, const std::function<void(TextSink&)>& write);

// The first two header lines: the brand word after "VELDO RACING" and the version line padded
// to `versionWidth` characters, then the empty third line.
void writeReportHeader(TextSink& out, std::string_view brandWord, std::string_view version,
                       int versionWidth);

// Lap statistics of one driver, gathered from its stored lap lines.
struct LapStatistics {
    Hundredths total = 0, fastest = 0, slowest = 0;
    int count = 0;
};
// Walks a driver's stored lines 1..rows up to the first empty one; a line reading 0:00.0 (a
// double press) is left out of every figure. Nothing when no lap counts.
std::optional<LapStatistics> gatherLapStatistics(const SessionState& state, int column, int rows);
// The six-line statistics block: empty line, "Driver = " name, total and laps, fast, slow and
// average lap with their speeds in mph (unitsSign -1) or kph (1).
void writeStatisticsBlock(TextSink& out, std::string_view driverName, const LapStatistics& stats,
                          double trackLength, int unitsSign);

}  // namespace tvx
