#include "session/report.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <vector>

#include "core/characters.h"
#include "core/error.h"
#include "core/output.h"
#include "core/time_text.h"
#include "session/correction_keys.h"
#include "session/html_report.h"

namespace tvx {

void ReportText::put(std::string_view text) {
    bytes_.append(text);
    column_ += characterCount(text);  // UTF-8: a zone is 14 characters, not bytes
}

void ReportText::lineEnd() {
    bytes_ += "\r\n";
    column_ = 0;
}

// The file's full path as the user named it, from the current folder when it is relative;
// links are not followed (the name given is the one said).
std::string absolutePath(const std::string& name) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::absolute(name, ec);
    return ec ? name : full.lexically_normal().string();
}

std::string savedRow(const std::string& path, int laps) {
    const std::string lead =
        "  Saved " + std::to_string(laps) + (laps == 1 ? " lap" : " laps") + " in ";
    const std::size_t room = kColumns - 1 - lead.size() - 1;
    return lead + shortenedPath(path, room) + ".";
}

std::vector<std::string> saveFailureRows(const std::string& name, const std::string& reason) {
    constexpr std::size_t kWidth = 79;
    const std::string lead = "  Not saved: ";
    const std::string prompt = "Press any key.";
    const std::string shown = name.empty() ? std::string("(no name)") : name;
    std::string oneRow = lead + shown + ": " + reason + ". " + prompt;
    if (oneRow.size() <= kWidth) return {oneRow};
    // The path is shortened to its row; the reason and the prompt follow whole, word by word.
    std::vector<std::string> rows{lead + shortenedPath(shown, kWidth - lead.size() - 1) + ":"};
    std::vector<std::string> words = wordsOf(reason);
    words.back() += ".";
    words.push_back(prompt);
    for (std::string& row : wrapWords(words, "  ", kWidth)) rows.push_back(std::move(row));
    return rows;
}

void saveReport(Context& ctx, const std::function<void(TextSink&)>& write,
                const std::function<std::string()>& html) {
    Console& con = ctx.con;
    con.moveCursor(10, 1);
    std::string name = con.askText("  TYPE IN THE COMPLETE FILE NAME, 'name.suf'");
    std::string bytes;
    if (html && isHtmlName(name)) {
        bytes = html();
    } else {
        ReportText report;
        write(report);
        bytes = report.bytes();
    }
    const Status saved = ctx.files.write(name, bytes);
    // The full path, as the journal keeps it: a follower in another folder says the same.
    const std::string full = saved ? ctx.files.savedPath(name) : name;
    ctx.events->saved(saved, full);
    if (saved) {
        // Said where a failure would be, on the menu drawn again (which knows the laps).
        ctx.lastSave = Context::SavedReport{con.cursorRow(), full};
        return;
    }
    // The file and the reason under the question, kept above row 25; every recorded value
    // stays as it was.
    const std::vector<std::string> rows = saveFailureRows(name, saved.error().detail);
    const int count = static_cast<int>(rows.size());
    const int first = std::max(1, std::min(con.cursorRow(), kTextRows - count + 1));
    for (int i = 0; i < count; ++i) {
        std::string row = rows[static_cast<std::size_t>(i)];
        row.resize(kColumns, ' ');
        con.writeAt(first + i, 1, row);
    }
    con.moveCursor(first + count - 1, static_cast<int>(rows.back().size()) + 1);
    con.waitAnyKey();
}

void writeReportHeader(TextSink& out, std::string_view brandWord, std::string_view version,
                       int versionWidth) {
    std::string brand = std::string(27, ' ') + "VELDO RACING " + std::string(brandWord);
    brand.resize(77, ' ');
    writeLine(out, brand);
    std::string line2 = std::string(16, ' ') + "TORVANEX  " + std::string(version);
    if (static_cast<int>(line2.size()) < versionWidth)
        line2.resize(static_cast<std::size_t>(versionWidth), ' ');
    writeLine(out, line2);
    writeLine(out, "");
}

bool writeMarksLegend(TextSink& out, const SessionState& state, int columns, int rows) {
    for (int c = 1; c <= columns; ++c) {
        for (int n = 1; n <= rows; ++n) {
            const std::string& line = state.history(c, n);
            if (!line.empty() && line.back() != ' ') {
                writeLine(out, kMarksLegend);
                return true;
            }
        }
    }
    return false;
}

StatisticsFigures statisticsFigures(const LapStatistics& st, double trackLength, int unitsSign) {
    // Length per hour, exactly: the track length as entered times the hundredths of an hour
    // times the laps, over their hundredths; so a half-mile lap of 1:04.0 is 28.125 mph and
    // shows 28.13.
    auto speed = [&](Hundredths time, int laps) {
        Ratio r = decimalValueOf(time.count() > 0 ? trackLength : 0.0);  // no lap counts: 0
        if (time.count() <= 0) return usingText("###.##", r);
        r.times(static_cast<std::uint64_t>(Hundredths{std::chrono::hours{1}}.count()))
            .times(static_cast<std::uint64_t>(laps));
        r.dividedBy(static_cast<std::uint64_t>(time.count()));
        return usingText("###.##", r);
    };
    // Laps that do not count are in the total and the count, and in no other figure.
    StatisticsFigures f;
    f.total = timeText(st.total, 0);
    f.laps = numberText(st.count);
    f.fast = timeText(st.fastest, 1);
    f.fastSpeed = speed(st.fastest, 1);
    f.slow = timeText(st.slowest, 1);
    f.slowSpeed = speed(st.slowest, 1);
    f.average = timeText(st.counting > 0 ? st.countingTotal / st.counting : Hundredths{}, 1);
    f.averageSpeed = speed(st.countingTotal, st.counting);
    f.unit = unitsSign == 1 ? " kph" : " mph";
    return f;
}

void writeStatisticsBlock(TextSink& out, std::string_view driverName, const LapStatistics& st,
                          double trackLength, int unitsSign) {
    const StatisticsFigures f = statisticsFigures(st, trackLength, unitsSign);
    writeLine(out, "");
    writeLine(out, "                          Driver = " + std::string(driverName));
    writeText(out, "  Total track time = " + f.total);
    writeText(out, "       Completed laps = " + f.laps + " ");
    out.lineEnd();
    writeLine(out,
              "      Fast laptime = " + f.fast + "     Fast lap speed = " + f.fastSpeed + f.unit);
    writeLine(out,
              "      Slow laptime = " + f.slow + "     Slow lap speed = " + f.slowSpeed + f.unit);
    writeLine(out, "   Average laptime = " + f.average + "  Average lap speed = " + f.averageSpeed +
                       f.unit);
}

}  // namespace tvx
