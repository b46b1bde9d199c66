#include "race/race_screen.h"

#include <unistd.h>

#include <algorithm>

#include "race/race_display.h"
#include "session/banner.h"
#include "session/session_screen.h"

namespace tvx {

RaceScratchFile::RaceScratchFile(const FileAccess& files) : fd_(files.openEmpty(kName)) {}

RaceScratchFile::~RaceScratchFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::vector<int> armedKeyList(int armed) {
    if (armed == 0) return {7, 9};
    if (armed > 10) return {armed / 10, armed % 10};
    return {armed};
}

namespace {
void drawRaceScreen(Console& con) {
    con.clearScreen();
    drawBanner(con);
    drawRaceLayout(con);
}
}  // namespace

RaceScreen::RaceScreen(Context& ctx) : ctx_(ctx) {
    Keyboard& kb = ctx.keys();
    drawRaceScreen(ctx.con);
    scratch_.emplace(ctx.files);
    ctx.state.raceExitFlag = 0;
    armedKeys_ = 0;

    auto handler = [this](HandlerResult (RaceScreen::*member)()) {
        return [this, member] { return (this->*member)(); };
    };
    // F4, F6 and F8 do nothing here, so their labels are blank (a car name of another format
    // would otherwise stay on them).
    screen_.emplace(ctx,
                    std::vector<std::pair<int, TimingScreen::Handler>>{
                        {1, handler(&RaceScreen::leaderCrosses)},
                        {2, handler(&RaceScreen::racerCrosses)},
                        {3, handler(&RaceScreen::followerCrosses)},
                        {5, handler(&RaceScreen::allStart)},
                        {7, handler(&RaceScreen::resumeRace)},
                        {9, handler(&RaceScreen::startRace)},
                    },
                    TimingScreen::Labels{"", "", "", "", "", "", "", "Cont", "", "Initiz", "Quit"});

    for (int n : {1, 2, 3, 5}) kb.disableKey(n);
    for (int n : {7, 9, 10}) kb.enableKey(n);
}

// The fresh layout, the kart labels, and F7 and F9 closed: what F9 and F7 both begin with.
void RaceScreen::openRotation() {
    Console& con = ctx_.con;
    Keyboard& kb = ctx_.keys();
    drawRaceScreen(con);
    con.setKeyLabel(1, "Leader");
    con.setKeyLabel(2, "Racer");
    con.setKeyLabel(3, "Follower");
    con.setKeyLabel(7, "");
    con.setKeyLabel(9, "");
    kb.disableKey(9);
    kb.disableKey(7);
}

HandlerResult RaceScreen::startRace() {
    openRotation();
    ctx_.con.setKeyLabel(5, "AlStrt");
    ctx_.keys().enableKey(1);
    ctx_.keys().enableKey(5);
    armedKeys_ = 51;
    startSession(ctx_, 0);
    return HandlerResult::Redraw;
}

HandlerResult RaceScreen::allStart() {
    Keyboard& kb = ctx_.keys();
    kb.disableKey(5);
    ctx_.con.setKeyLabel(5, "");
    kb.enableKey(1);
    armedKeys_ = 1;
    markRaceKart(ctx_, 1);
    markRaceKart(ctx_, 3);
    markRaceKart(ctx_, 5);
    ctx_.state.clockRunning = 1;
    return HandlerResult::Redraw;
}

HandlerResult RaceScreen::leaderCrosses() {
    Keyboard& kb = ctx_.keys();
    kb.disableKey(1);
    kb.enableKey(2);
    kb.disableKey(5);
    ctx_.con.setKeyLabel(5, "");
    armedKeys_ = 2;
    markRaceKart(ctx_, 1);
    return HandlerResult::Redraw;
}

HandlerResult RaceScreen::racerCrosses() {
    ctx_.keys().disableKey(2);
    ctx_.keys().enableKey(3);
    armedKeys_ = 3;
    markRaceKart(ctx_, 3);
    return HandlerResult::Redraw;
}

HandlerResult RaceScreen::followerCrosses() {
    ctx_.keys().disableKey(3);
    ctx_.keys().enableKey(1);
    armedKeys_ = 1;
    markRaceKart(ctx_, 5);
    return HandlerResult::Redraw;
}

HandlerResult RaceScreen::resumeRace() {
    openRotation();
    ctx_.keys().enableKey(1);
    armedKeys_ = 1;
    redrawRaceHistory(ctx_);
    return HandlerResult::Redraw;
}

Hundredths RaceScreen::pollOnce() {
    SessionState& s = ctx_.state;
    Keyboard& kb = ctx_.keys();

    // Hold the armed keys and F10: presses made while the pass draws wait until it ends.
    std::vector<int> held = armedKeyList(armedKeys_);
    held.push_back(10);
    for (int n : held) kb.holdKey(n);

    // The status line once a second, the scroll, the running timers.
    if (statusDue(s, ctx_.clock())) refreshStatusLine(ctx_);
    if (s.nextRow[1] == 24) scrollRaceTable(ctx_);
    drawRunningLapTimers(ctx_);
    drawRunningSplitTimers(ctx_);

    // Enable again only the keys this pass still holds: a handler run meanwhile may have
    // disabled one of them (F7 disables F9), and turning it back on would let a stray F9 wipe
    // the race.
    for (int n : held) {
        if (kb.state(n) == TrapState::Held) kb.enableKey(n);
    }

    // A handler changed what is drawn: the next pass is due at once.
    if (screen_->takeRedraw()) return ctx_.clock();
    return nextDue();
}

Hundredths RaceScreen::nextDue() {
    const SessionState& s = ctx_.state;
    const Hundredths now = ctx_.clock();
    Hundredths next = kForever;
    if (s.clockRunning > 0) next = std::min(next, statusDueAfter(s.lastTickTime));
    for (int i : {1, 3, 5}) {
        if (s.timerStart[i] != Hundredths{})
            next = std::min(next, nextSecondOf(s.timerStart[i], now));
    }
    for (int i : {2, 4}) {
        if (splitTimerShown(s, i)) next = std::min(next, nextSecondOf(s.timerStart[i], now));
    }
    return next;
}

void RaceScreen::run() {
    for (;;) {
        Hundredths next = pollOnce();
        if (screen_->leaving()) break;
        // Handlers of presses made while waiting run in here; F10 among them ends the loop
        // before another pass draws.
        ctx_.con.idleUntil(next);
        if (screen_->leaving()) break;
    }
}

void runRaceFormat(Context& ctx) {
    RaceScreen screen(ctx);
    screen.run();
}  // the handlers unbound, the screen left and the scratch file closed here

}  // namespace tvx
