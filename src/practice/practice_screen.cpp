#include "practice/practice_screen.h"

#include <utility>
#include <vector>

#include "practice/practice_display.h"
#include "session/banner.h"
#include "session/session_screen.h"
#include "session/timing_screen.h"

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
}

void runPracticeScreen(Context& ctx) {
    SessionState& s = ctx.state;
    Keyboard& kb = ctx.keys();
    drawScreen(ctx);

    // The handlers draw what they change; the passes draw the running timers when due.
    auto handled = [&ctx](void (*handler)(Context&)) {
        return [&ctx, handler] {
            handler(ctx);
            return HandlerResult::Handled;
        };
    };
    std::vector<std::pair<int, TimingScreen::Handler>> handlers{{7, handled(resumePracticeSession)},
                                                                {9, handled(startPracticeSession)}};
    for (int k = 1; k <= kKarts; ++k) {
        handlers.push_back({k, [&ctx, k] {
                                markPracticeCar(ctx, k);
                                return HandlerResult::Handled;
                            }});
    }
    TimingScreen::Labels labels{"", "", "", "", "", "", "", "Cont", "", "Initize", "Quit"};
    for (int k = 1; k <= kKarts; ++k) labels[k] = s.carName[k];
    TimingScreen screen(ctx, FormatId::Practice, std::move(handlers), labels);

    // Waiting: only F7 (when a practice can continue), F9 and F10 act.
    for (int k = 1; k <= kKarts; ++k) kb.disableKey(k);
    screen.offerContinue();
    kb.enableKey(9);
    kb.enableKey(10);

    screen.run(
        columnTickPass(ctx, screen, kKarts, [&ctx](int k) { refreshPracticeTimer(ctx, k); }));
}

}  // namespace tvx
