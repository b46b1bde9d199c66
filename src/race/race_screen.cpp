#include "race/race_screen.h"

#include <unistd.h>

#include <algorithm>
#include <optional>

#include "race/race_display.h"
#include "session/banner.h"
#include "session/session_screen.h"
#include "session/timing_screen.h"

namespace tvx {

RaceScratchFile::RaceScratchFile(const FileAccess& files) : fd_(files.openEmpty(kName)) {}

RaceScratchFile::~RaceScratchFile() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {

void drawRaceScreen(Console& con) {
    con.clearScreen();
    drawBanner(con);
    drawRaceLayout(con);
}

// The fresh layout, the kart labels, and F7 and F9 closed: what F9 and F7 both begin with.
void openRotation(Context& ctx) {
    Console& con = ctx.con;
    Keyboard& kb = ctx.keys();
    drawRaceScreen(con);
    con.setKeyLabel(1, "Leader");
    con.setKeyLabel(2, "Racer");
    con.setKeyLabel(3, "Follower");
    con.setKeyLabel(7, "");
    con.setKeyLabel(9, "");
    kb.disableKey(9);
    kb.disableKey(7);
}

// The handlers mark first: a key change drains input, and a press it brings in may move the
// clock on before the mark reads it.

// F9: the green flag; F5 and F1 open.
void startRace(Context& ctx) {
    startSession(ctx, FormatId::Race, 0);
    openRotation(ctx);
    ctx.con.setKeyLabel(5, "AlStrt");
    ctx.keys().enableKey(1);
    ctx.keys().enableKey(5);
}

// F5: all three lap timers start; F1 stays open.
void allStart(Context& ctx) {
    markRaceKart(ctx, 1);
    markRaceKart(ctx, 3);
    markRaceKart(ctx, 5);
    ctx.state.clockRunning = 1;
    Keyboard& kb = ctx.keys();
    kb.disableKey(5);
    ctx.con.setKeyLabel(5, "");
    kb.enableKey(1);
}

// F1, F2, F3: the kart crosses and the key of the kart behind it opens (the leader's after the
// follower's).
void leaderCrosses(Context& ctx) {
    markRaceKart(ctx, 1);
    Keyboard& kb = ctx.keys();
    kb.disableKey(1);
    kb.enableKey(2);
    kb.disableKey(5);
    ctx.con.setKeyLabel(5, "");
}

void racerCrosses(Context& ctx) {
    markRaceKart(ctx, 3);
    ctx.keys().disableKey(2);
    ctx.keys().enableKey(3);
}

void followerCrosses(Context& ctx) {
    markRaceKart(ctx, 5);
    ctx.keys().disableKey(3);
    ctx.keys().enableKey(1);
}

// F7: the race left by F10 carries on, its entries drawn again.
void resumeRace(Context& ctx) {
    openRotation(ctx);
    ctx.keys().enableKey(1);
    redrawRaceHistory(ctx);
}

// The status line once a second, and for a race, the scroll and the running timers.
void drawRacePass(Context& ctx, bool ownSession) {
    SessionState& s = ctx.state;
    if (statusDue(s, ctx.clock())) refreshStatusLine(ctx);
    if (!ownSession) return;
    if (s.nextRow[1] == 24) scrollRaceTable(ctx);
    drawRunningLapTimers(ctx);
    drawRunningSplitTimers(ctx);
}

Hundredths nextRacePass(Context& ctx, bool ownSession) {
    const SessionState& s = ctx.state;
    const Hundredths now = ctx.clock();
    Hundredths next = kForever;
    if (s.clockRunning > 0) next = std::min(next, statusDueAfter(s.lastTickTime));
    if (!ownSession) return next;
    for (int i : {1, 3, 5}) {
        if (s.timerStart[i] != Hundredths{})
            next = std::min(next, nextSecondOf(s.timerStart[i], now));
    }
    for (int i : {2, 4}) {
        if (splitTimerShown(s, i)) next = std::min(next, nextSecondOf(s.timerStart[i], now));
    }
    return next;
}

}  // namespace

TimingScreen::Pass racePass(Context& ctx, const TimingScreen& screen) {
    // The keys are open while the loop waits: a crossing runs as it comes, and the pass it
    // wakes draws the timers it changed.
    return {[&ctx, &screen] { drawRacePass(ctx, screen.ownSession()); },
            [&ctx, &screen] { return nextRacePass(ctx, screen.ownSession()); },
            /*holdWhileWaiting=*/false};
}

void runRaceFormat(Context& ctx) {
    Keyboard& kb = ctx.keys();
    drawRaceScreen(ctx.con);
    std::optional<RaceScratchFile> scratch;
    scratch.emplace(ctx.files);

    // Every handler changes the running timers the passes draw.
    auto redrawn = [&ctx](void (*handler)(Context&)) {
        return [&ctx, handler] {
            handler(ctx);
            return HandlerResult::Redraw;
        };
    };
    // F4, F6 and F8 do nothing here, so their labels are blank (a car name of another format
    // would otherwise stay on them).
    TimingScreen screen(
        ctx, FormatId::Race,
        {
            {1, redrawn(leaderCrosses)},
            {2, redrawn(racerCrosses)},
            {3, redrawn(followerCrosses)},
            {5, redrawn(allStart)},
            {7, redrawn(resumeRace)},
            {9, redrawn(startRace)},
        },
        TimingScreen::Labels{"", "", "", "", "", "", "", "Cont", "", "Initiz", "Quit"});

    for (int n : {1, 2, 3, 5}) kb.disableKey(n);
    screen.offerContinue();
    kb.enableKey(9);
    kb.enableKey(10);

    screen.run(racePass(ctx, screen));
}  // the handlers unbound and the screen left, then the scratch file closed

}  // namespace tvx
