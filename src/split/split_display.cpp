#include "split/split_display.h"

#include <algorithm>
#include <string>

#include "core/characters.h"
#include "core/time_text.h"
#include "session/session_screen.h"

namespace tvx {

namespace {
constexpr int kFirstRow = 5, kLastRow = 22, kLapRow = 23;

int lineColumn(const SessionState& s, int k) { return s.splitColumn[k] - 5; }
int timerColumn(const SessionState& s, int k) { return s.splitColumn[k] + 4; }
}  // namespace

std::string runningLapField(int lap) {
    // " ##     " for laps below 100; wider numbers keep the field and the time's place.
    std::string field = lapNumberText(lap);
    field.resize(std::max<std::size_t>(field.size() + 1, 8), ' ');
    return field;
}

void drawSplitScreen(Context& ctx) {
    SessionState& s = ctx.state;
    Console& con = ctx.con;
    for (int k = 1; k <= 3; ++k) {
        s.carName[k] = firstCharacters(s.carName[k], 8);
    }
    con.moveCursor(3, 1);
    con.writeLine(std::string(78, ' '));
    con.moveCursor(4, 1);
    con.writeLine(" Lap Int " + s.carName[1]);
    con.moveCursor(4, 28);
    con.writeLine("Lap Int " + s.carName[2]);
    con.moveCursor(4, 54);
    con.writeLine("Lap Int " + s.carName[3]);
    drawStatusLine(con);
    con.moveCursor(kFirstRow, 1);
}

void showSplitLine(Context& ctx, int k, int slot) {
    SessionState& s = ctx.state;
    if (s.nextRow[k] == kLapRow) s.nextRow[k] = kLastRow;
    ctx.con.moveCursor(s.nextRow[k], lineColumn(s, k));
    ctx.con.writeLine(s.history(k, slot));
    ++s.nextRow[k];
}

void refreshSplitColumn(Context& ctx, int k) {
    SessionState& s = ctx.state;
    Console& con = ctx.con;
    if (s.nextRow[k] == kLapRow) {
        // Full column: the 17 latest lines move to rows 5 to 21 and row 22 is freed.
        s.nextRow[k] = kLastRow;
        int slot = s.splitLineCount[k];
        for (int row = kLastRow - 1; row >= kFirstRow; --row, --slot) {
            con.moveCursor(row, lineColumn(s, k));
            con.writeLine(s.history(k, slot));
        }
        con.moveCursor(kLastRow, lineColumn(s, k));
        con.writeText(std::string(15, ' '));
        con.moveCursor(kLastRow, timerColumn(s, k));
    } else {
        con.moveCursor(s.nextRow[k], timerColumn(s, k));
    }
    Hundredths now = ctx.clock();
    con.writeLine(runningTimerText(now - s.timerStart[k]));
    con.moveCursor(kLapRow, lineColumn(s, k));
    con.writeText(runningLapField(s.lapCount[k]));
    con.writeLine(runningTimerText(now - s.lapStart[k]));
    s.lastCarTick[k] = ctx.clock();
}

std::optional<std::string> splitLapsRemaining(const SessionState& s) {
    // Measured from the end of kart 1's last completed lap, so the figure holds between laps.
    return lapsRemainingText(s.raceEndTime, s.lapStart[1], s.firstLapStart, s.lapCount[1] - 1);
}

void showLapsRemaining(Context& ctx) {
    if (auto text = splitLapsRemaining(ctx.state)) drawLapsRemaining(ctx, *text);
}

}  // namespace tvx
