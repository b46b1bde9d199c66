#include "practice/practice_screen.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "practice/practice_display.h"
#include "session/banner.h"
#include "session/correction_keys.h"
#include "session/session_screen.h"
#include "session/timing_screen.h"

namespace tvx {

namespace {

constexpr int kKarts = 5;

// Keys F1 to F5 and the correction keys open, F7 and F9 closed: the Timing state.
void enterTimingKeys(Context& ctx) {
    Keyboard& kb = ctx.keys();
    ctx.con.setKeyLabel(6, CorrectionKeys::kUndoLabel);
    ctx.con.setKeyLabel(7, "");
    ctx.con.setKeyLabel(8, CorrectionKeys::kFixLabel);
    ctx.con.setKeyLabel(9, "");
    kb.disableKey(9);
    kb.disableKey(7);
    for (int k = 1; k <= kKarts; ++k) kb.enableKey(k);
    kb.enableKey(6);
    kb.enableKey(8);
}

// The table drawn anew from the stored laps, after a correction.
void redrawPractice(Context& ctx) {
    SessionState& s = ctx.state;
    for (int r = 5; r <= 23; ++r) ctx.con.writeAt(r, 1, std::string(80, ' '));
    redrawPracticeColumns(ctx);
    for (int k = 1; k <= kKarts; ++k) {
        if (s.timerStart[k] != Hundredths{}) refreshPracticeTimer(ctx, k);
    }
    drawLapsRemainingNow(ctx);
}

void drawScreen(Context& ctx) {
    ctx.con.clearScreen();
    drawBanner(ctx.con);
    drawPracticeLayout(ctx.con, ctx.state.carName);
}

}  // namespace

void startPracticeSession(Context& ctx) {
    enterTimingKeys(ctx);
    drawScreen(ctx);
    startSession(ctx, FormatId::Practice, 0);
}

void markPracticeCar(Context& ctx, int k) {
    SessionState& s = ctx.state;
    s.crossTime[k] = ctx.clock();
    if (s.timerStart[k] == Hundredths{}) {
        // The kart's first mark: its timer starts, nothing is recorded or drawn.
        s.timerStart[k] = s.crossTime[k];
        if (k == 1 && s.firstLapStart == Hundredths{}) s.firstLapStart = s.timerStart[1];
    } else {
        s.lastTime[k] = s.crossTime[k] - s.timerStart[k];
        drawPracticeLap(ctx, k);
        s.timerStart[k] = s.crossTime[k];
    }
    if (k == 1 && s.lapCount[1] > 0 && s.raceLength != Hundredths{})
        updatePracticeLapsRemaining(ctx);
}

void resumePracticeSession(Context& ctx) {
    enterTimingKeys(ctx);
    drawScreen(ctx);
    redrawPracticeColumns(ctx);
    drawLapsRemainingNow(ctx);
}

TimingFormat practiceTiming() {
    TimingFormat f;
    f.karts = kKarts;
    f.clear = [](SessionState& s) { clearTimingTables(s, 0); };
    f.mark = markPracticeCar;
    f.settle = [](Context& ctx) {
        // What the scroll of a full column does to its row.
        for (int k = 1; k <= kKarts; ++k) ctx.state.nextRow[k] = std::min(ctx.state.nextRow[k], 23);
    };
    f.redraw = redrawPractice;
    f.shownLaps = [](const SessionState& s, int k, const auto& visit) {
        int n = s.lapCount[k];
        if (s.nextRow[k] <= 23) visit(s.nextRow[k], s.slotColumn[k] + 7, 0);
        for (int r = std::min(s.nextRow[k] - 1, 23); r >= 5 && n >= 1; --r, --n) {
            visit(r, s.slotColumn[k] - 6 + static_cast<int>(s.history(k, n).size()), n);
        }
    };
    return f;
}

void runPracticeScreen(Context& ctx) {
    SessionState& s = ctx.state;
    Keyboard& kb = ctx.keys();
    drawScreen(ctx);
    CorrectionKeys fix(ctx, practiceTiming());

    // The handlers draw what they change; the passes draw the running timers when due.
    auto handled = [&ctx](void (*handler)(Context&)) {
        return [&ctx, handler] {
            handler(ctx);
            return HandlerResult::Handled;
        };
    };
    std::vector<std::pair<int, TimingScreen::Handler>> handlers{
        {7,
         [&ctx, &fix] {
             resumePracticeSession(ctx);
             fix.showSuspects();
             return HandlerResult::Handled;
         }},
        {9, handled(startPracticeSession)},
        {6, [&fix] { return fix.undo(); }},
        {8, [&fix] { return fix.openMenu(); }}};
    for (int k = 1; k <= kKarts; ++k) handlers.push_back({k, [&fix, k] { return fix.press(k); }});
    TimingScreen::Labels labels{"", "", "", "", "", "", "", "Cont", "", "Initize", "Quit"};
    for (int k = 1; k <= kKarts; ++k) labels[k] = s.carName[k];
    TimingScreen screen(ctx, FormatId::Practice, std::move(handlers), labels);

    // Waiting: only F7 (when a practice can continue), F9 and F10 act.
    for (int k = 1; k <= kKarts; ++k) kb.disableKey(k);
    kb.disableKey(6);
    kb.disableKey(8);
    screen.offerContinue();
    kb.enableKey(9);
    kb.enableKey(10);

    // A column that scrolls gets its suspect marks back; every pass reads the correction
    // menu's keys first.
    TimingScreen::Pass pass = columnTickPass(ctx, screen, kKarts, [&ctx, &fix](int k) {
        const bool scrolls = ctx.state.nextRow[k] >= 24;
        refreshPracticeTimer(ctx, k);
        if (scrolls) fix.showSuspects(k);
    });
    screen.run(fix.around(std::move(pass)));
}

}  // namespace tvx
