#include "core/session_screen.h"

#include <algorithm>
#include <string>

#include "core/time_text.h"

namespace tvx {

const char* const kStatusLine =
    "  ELAPSED TIME =          TIME REMAINING =          LAPS REMAINING =         ";

namespace {
// Widths the row-24 figures are padded to, so a shorter figure never leaves a digit of the
// previous one behind.
constexpr std::size_t kTimeFieldWidth = 8;
constexpr std::size_t kLapsFieldWidth = 6;

std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) text.resize(width, ' ');
    return text;
}

// Writes a row-24 figure padded to its field; the cursor stays just after the figure itself.
void writeFigure(Console& con, int column, const std::string& text, std::size_t width) {
    con.writeAt(24, column, padded(text, width));
    con.moveCursor(24, column + static_cast<int>(text.size()));
}

Hundredths floorDiv(Hundredths a, Hundredths b) {
    Hundredths q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}
}  // namespace

void startSession(Context& ctx, int lapCountStart) {
    SessionState& s = ctx.state;
    s.clockRunning = 1;
    s.greenFlagTime = ctx.clock();
    s.lastTickTime = ctx.clock();
    s.raceEndTime = s.greenFlagTime + s.raceSeconds;
    s.firstLapStart = 0;
    for (int i = 1; i <= 5; ++i) {
        s.timerStart[i] = 0;
        s.crossTime[i] = 0;
        s.lastTime[i] = 0;
        s.lapCount[i] = lapCountStart;
        s.nextRow[i] = 5;
        s.lastTimeText[i].clear();
        s.historyLine[i].clear();
    }
}

void drawStatusLine(Console& con) { con.writeAt(24, 1, kStatusLine); }

Hundredths statusDueAfter(Hundredths lastTick) { return (floorDiv(lastTick, 100) + 1) * 100 + 1; }

bool statusDue(const SessionState& state, Hundredths now) {
    return state.clockRunning > 0 && now >= statusDueAfter(state.lastTickTime);
}

void refreshStatusLine(Context& ctx) {
    SessionState& s = ctx.state;
    Hundredths now = ctx.clock();
    Hundredths elapsed = floorDiv(now - s.greenFlagTime, 100);  // whole seconds
    s.elapsedText = timeText(elapsed * 100, 0);
    writeFigure(ctx.con, kElapsedColumn, s.elapsedText, kTimeFieldWidth);
    s.lastTickTime = now;
    if (s.raceSeconds != 0) {
        Hundredths remaining = floorDiv(s.raceSeconds, 100) - elapsed;
        writeFigure(ctx.con, kRemainingColumn, remaining > 0 ? timeText(remaining * 100, 0) : " 0:00",
                    kTimeFieldWidth);
    }
}

std::optional<std::string> lapsRemainingText(Hundredths endTime, Hundredths reading,
                                             Hundredths firstStart, int completedLaps) {
    Hundredths span = reading - firstStart;
    if (completedLaps <= 0 || span <= 0) return std::nullopt;
    // INT((end - reading) / (span / laps)) + 1, exactly.
    Hundredths laps = floorDiv((endTime - reading) * completedLaps, span) + 1;
    if (laps < 0) return std::string(" 0");
    if (laps < 10) return " " + std::to_string(laps);
    return std::to_string(laps);
}

void drawLapsRemaining(Context& ctx, const std::string& text) {
    ctx.state.savedCursorRow = ctx.con.cursorRow();
    int column = ctx.con.cursorColumn();
    ctx.con.writeAt(24, kLapsLeftColumn, padded(text, kLapsFieldWidth));
    ctx.con.moveCursor(ctx.state.savedCursorRow, column);
}

std::string lapNumberText(int lap) {
    std::string digits = std::to_string(lap);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), ' ');
    return digits;
}

std::string lapEntryText(int lap, const std::string& time) {
    // From lap 1000 on the number takes one of the two blanks, so the time stays at character 6.
    return lapNumberText(lap) + (lap <= 999 ? "  " : " ") + time + " ";
}

Hundredths nextColumnTickDue(const SessionState& s, int columns) {
    Hundredths next = kForever;
    if (s.clockRunning > 0) next = statusDueAfter(s.lastTickTime);
    for (int k = 1; k <= columns; ++k) {
        if (s.timerStart[k] != 0) next = std::min(next, statusDueAfter(s.lastCarTick[k]));
    }
    return next;
}

void runColumnTickLoop(Context& ctx, int columns, const std::function<void()>& refreshStatus,
                       const std::function<void(int)>& refreshColumn) {
    SessionState& s = ctx.state;
    Keyboard& kb = ctx.keys();
    kb.holdAllKeys();
    for (;;) {
        if (statusDue(s, ctx.clock())) refreshStatus();
        for (int k = 1; k <= columns; ++k) {
            if (s.timerStart[k] != 0 && ctx.clock() >= statusDueAfter(s.lastCarTick[k])) refreshColumn(k);
        }
        kb.releaseAllKeys();
        if (s.exitRequested >= 1) break;
        kb.holdAllKeys();
        // Returns at once when a press came in while the keys were held again.
        ctx.con.idleUntil(nextColumnTickDue(s, columns));
    }
}

Hundredths nextSecondOf(Hundredths start, Hundredths now) {
    return start + (floorDiv(now - start, 100) + 1) * 100;
}

}  // namespace tvx
