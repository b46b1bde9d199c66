#include "practice/practice_screen.h"

#include <algorithm>

#include "practice/practice_display.h"
#include "session/banner.h"
#include "session/quit_key.h"
#include "session/session_screen.h"

namespace tvx {

namespace {

constexpr int kKarts = 5;


// Keys F1 to F5 open, F7 and F9 closed: the Timing state.
void enterTimingKeys(Context& ctx) {
    Keyboard& kb = ctx.keys();
    ctx.con.setKeyLabel(7, "");
    ctx.con.setKeyLabel(9, "");
    kb.disableKey(9);
    kb.disableKey(7);
    for (int k = 1; k <= kKarts; ++k) kb.enableKey(k);
}

void drawScreen(Context& ctx) {
    ctx.con.clearScreen();
    drawBanner(ctx.con);
    drawPracticeLayout(ctx.con, ctx.state.carName);
}

// Each pass draws what is due, then lets the presses made meanwhile run their handlers. The
// keys stay held while the loop idles too, so a press is handled after the refresh due at
// its own reading, exactly as in a loop that never waits.

}  // namespace

void startPracticeSession(Context& ctx) {
    enterTimingKeys(ctx);
    drawScreen(ctx);
    startSession(ctx, 0);
}

void markPracticeCar(Context& ctx, int k) {
    SessionState& s = ctx.state;
    s.crossTime[k] = ctx.clock();
    if (s.timerStart[k] == 0) {
        // The kart's first mark: its timer starts, nothing is recorded or drawn.
        s.timerStart[k] = s.crossTime[k];
        if (k == 1 && s.firstLapStart == 0) s.firstLapStart = s.timerStart[1];
    } else {
        s.lastTime[k] = s.crossTime[k] - s.timerStart[k];
        drawPracticeLap(ctx, k);
        s.timerStart[k] = s.crossTime[k];
    }
    if (k == 1 && s.lapCount[1] > 0 && s.raceSeconds != 0) updatePracticeLapsRemaining(ctx);
}

void resumePracticeSession(Context& ctx) {
    enterTimingKeys(ctx);
    drawScreen(ctx);
    redrawPracticeColumns(ctx);
}

void runPracticeScreen(Context& ctx) {
    SessionState& s = ctx.state;
    Console& con = ctx.con;
    Keyboard& kb = ctx.keys();
    drawScreen(ctx);
    s.exitRequested = 0;

    for (int k = 1; k <= kKarts; ++k) kb.setKeyHandler(k, [&ctx, k] { markPracticeCar(ctx, k); });
    kb.setKeyHandler(7, [&ctx] { resumePracticeSession(ctx); });
    kb.setKeyHandler(9, [&ctx] { startPracticeSession(ctx); });
    kb.setKeyHandler(10, [&ctx] { onQuitKey(ctx); });

    for (int k = 1; k <= kKarts; ++k) con.setKeyLabel(k, s.carName[k]);
    con.setKeyLabel(7, "Cont");
    con.setKeyLabel(9, "Initize");
    con.setKeyLabel(10, "Quit");
    con.showKeyLine();

    // Waiting: only F7, F9 and F10 act.
    for (int k = 1; k <= kKarts; ++k) kb.disableKey(k);
    kb.enableKey(7);
    kb.enableKey(9);
    kb.enableKey(10);

    runColumnTickLoop(ctx, kKarts, [&ctx] { refreshStatusLine(ctx); },
                      [&ctx](int k) { refreshPracticeTimer(ctx, k); });
    leaveTimingScreen(ctx);
}

}  // namespace tvx
