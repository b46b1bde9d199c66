#include "practice/practice_display.h"

#include <algorithm>

#include "core/characters.h"
#include "core/time_text.h"
#include "session/session_screen.h"

namespace tvx {

namespace {
constexpr int kFirstRow = 5;
constexpr int kLastLapRow = 23;
constexpr int kHeadingColumns[] = {0, 1, 17, 33, 49, 65};

// Where a kart's lap number field starts: two columns of blanks and three of number before
// its time.
int entryColumn(const SessionState& s, int k) { return s.slotColumn[k] - 5; }
}  // namespace

void drawPracticeLayout(Console& con, std::array<std::string, 6>& names) {
    for (int k = 1; k <= 5; ++k) {
        names[k] = firstCharacters(names[k], 8);
    }
    con.moveCursor(3, 1);
    con.writeLine(std::string(78, ' '));
    con.writeLine(" Lap " + names[1]);
    for (int k = 2; k <= 5; ++k) {
        con.moveCursor(4, kHeadingColumns[k]);
        con.writeLine("Lap " + names[k]);
    }
    drawStatusLine(con);
    con.moveCursor(kFirstRow, 1);
}

void refreshPracticeTimer(Context& ctx, int k) {
    SessionState& s = ctx.state;
    Console& con = ctx.con;
    if (s.nextRow[k] >= 24) {
        // The column is full: its 18 latest laps move up to rows 5 to 22, row 23 takes the timer.
        s.nextRow[k] = kLastLapRow;
        int n = s.lapCount[k];
        for (int r = 22; r >= kFirstRow; --r, --n) {
            con.moveCursor(r, entryColumn(s, k));
            con.writeLine(s.history(k, n));
        }
        con.moveCursor(kLastLapRow, entryColumn(s, k));
        con.writeText(std::string(10, ' '));
    }
    con.moveCursor(s.nextRow[k], s.slotColumn[k]);
    con.writeLine(runningTimerText(ctx.clock() - s.timerStart[k]));
    s.lastCarTick[k] = ctx.clock();
}

void drawPracticeLap(Context& ctx, int k) {
    SessionState& s = ctx.state;
    Console& con = ctx.con;
    // A lap entered on row 23 before its column scrolled is overwritten; it stays stored and
    // returns with the scroll.
    if (s.nextRow[k] >= 24) s.nextRow[k] = kLastLapRow;
    ++s.lapCount[k];
    con.moveCursor(s.nextRow[k], entryColumn(s, k));
    con.writeText(lapNumberText(s.lapCount[k]));
    s.lastTimeText[k] = timeText(s.lastTime[k], 1);
    con.moveCursor(s.nextRow[k], s.slotColumn[k]);
    con.writeText(s.lastTimeText[k]);
    ++s.nextRow[k];
    s.setHistory(k, s.lapCount[k], lapEntryText(s.lapCount[k], s.lastTimeText[k]));
    ctx.events->lapRecorded(s, {LapEntry::Kind::Lap, k, s.lapCount[k], s.lastTime[k],
                                s.crossTime[k], std::nullopt, std::nullopt});
}

void updatePracticeLapsRemaining(Context& ctx) {
    // Two marks of kart 1 in one clock tick give no average: the figure stays as it was.
    if (auto text = runningLapsRemaining(ctx.state)) drawLapsRemaining(ctx, *text);
}

void redrawPracticeColumns(Context& ctx) {
    SessionState& s = ctx.state;
    Console& con = ctx.con;
    for (int k = 1; k <= 5; ++k) {
        int n = s.lapCount[k];
        // Never below row 23, so no line end can fall on row 24 and scroll the screen.
        for (int r = std::min(s.nextRow[k] - 1, kLastLapRow); r >= kFirstRow; --r, --n) {
            con.moveCursor(r, entryColumn(s, k));
            con.writeLine(s.history(k, n));
        }
    }
}

}  // namespace tvx
