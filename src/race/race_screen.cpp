#include "race/race_screen.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "race/race_display.h"
#include "session/banner.h"
#include "session/correction_keys.h"
#include "session/session_screen.h"

namespace tvx {

RaceScratchFile::RaceScratchFile()
    : fd_(::open(kName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {}

RaceScratchFile::~RaceScratchFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::vector<int> armedKeyList(int armed) {
    if (armed == 0) return {7, 9};
    if (armed == 51) return {5, 1, 2, 3, 6, 8};
    return {1, 2, 3, 6, 8};
}

namespace {
void drawRaceScreen(Console& con) {
    con.clearScreen();
    drawBanner(con);
    drawRaceLayout(con);
}

constexpr int kRaceKarts = 3;
constexpr const char* kKartLabels[] = {"", "Leader", "Racer", "Follower"};
constexpr const char* kDueLabels[] = {"", ">Lead", ">Racer", ">Foll"};

// The table drawn anew from the stored entries, after a correction.
void redrawRace(Context& ctx) {
    const SessionState& s = ctx.state;
    for (int r = 5; r <= 23; ++r) ctx.con.writeAt(r, 1, std::string(80, ' '));
    redrawRaceHistory(ctx);
    drawRunningLapTimers(ctx);
    drawRunningSplitTimers(ctx);
    std::optional<std::string> laps;
    if (s.lapCount[1] > 0 && s.raceLength != Hundredths{})
        laps = lapsRemainingText(s.raceEndTime, s.timerStart[1], s.firstLapStart, s.lapCount[1]);
    drawLapsRemaining(ctx, laps.value_or(""));
    showDueKart(ctx);
}
}  // namespace

int dueKart(const SessionState& s) {
    const auto all = s.record.inOrder();
    return all.empty() ? 1 : all.back().kart % kRaceKarts + 1;
}

void showDueKart(Context& ctx) {
    const int due = dueKart(ctx.state);
    for (int k = 1; k <= kRaceKarts; ++k)
        ctx.con.setKeyLabel(k, k == due ? kDueLabels[k] : kKartLabels[k]);
}

TimingFormat raceTiming() {
    TimingFormat f;
    f.karts = kRaceKarts;
    f.column = {0, 1, 3, 5, 0, 0};
    f.clear = [](SessionState& s) { clearTimingTables(s, 0); };
    f.mark = markRaceKart;
    f.settle = [](Context& ctx) {
        if (ctx.state.nextRow[1] == 24) scrollRaceTable(ctx);
    };
    f.redraw = redrawRace;
    f.shownLaps = [](const SessionState& s, int k, const auto& visit) {
        const int slot = 2 * k - 1;
        int n = s.lapCount[slot];
        if (s.nextRow[slot] <= 23) visit(s.nextRow[slot], s.slotColumn[slot] + 7, 0);
        for (int r = s.nextRow[slot] - 1; r >= 5 && n >= 1; --r, --n) {
            visit(r, s.slotColumn[slot] - 6 + static_cast<int>(s.history(slot, n).size()), n);
        }
    };
    return f;
}

RaceScreen::RaceScreen(Context& ctx) : ctx_(ctx), fix_(ctx, raceTiming()) {
    Keyboard& kb = ctx.keys();
    drawRaceScreen(ctx.con);
    if (!ctx.replay) scratch_.emplace();  // a replay leaves the folder alone
    ctx.state.raceExitFlag = 0;
    armedKeys_ = 0;

    auto handler = [this](HandlerResult (RaceScreen::*member)()) {
        return [this, member] { return (this->*member)(); };
    };
    auto kart = [this](int k) { return [this, k] { return kartCrosses(k); }; };
    // F4 does nothing here, so its label is blank (a car name of another format would
    // otherwise stay on it); F6 and F8 are named once the race runs.
    screen_.emplace(ctx,
                    std::vector<std::pair<int, TimingScreen::Handler>>{
                        {1, kart(1)},
                        {2, kart(2)},
                        {3, kart(3)},
                        {5, handler(&RaceScreen::allStart)},
                        {6, [this] { return fix_.undo(); }},
                        {7, handler(&RaceScreen::resumeRace)},
                        {8, [this] { return fix_.openMenu(); }},
                        {9, handler(&RaceScreen::startRace)},
                    },
                    TimingScreen::Labels{"", "", "", "", "", "", "", "Cont", "", "Initiz", "Quit"});

    for (int n : {1, 2, 3, 5, 6, 8}) kb.disableKey(n);
    for (int n : {7, 9, 10}) kb.enableKey(n);
}

// The fresh layout, the kart and correction keys open and labelled, and F7 and F9 closed:
// what F9 and F7 both begin with.
void RaceScreen::openRotation() {
    Console& con = ctx_.con;
    Keyboard& kb = ctx_.keys();
    drawRaceScreen(con);
    con.setKeyLabel(6, CorrectionKeys::kUndoLabel);
    con.setKeyLabel(7, "");
    con.setKeyLabel(8, CorrectionKeys::kFixLabel);
    con.setKeyLabel(9, "");
    kb.disableKey(9);
    kb.disableKey(7);
    for (int n : {1, 2, 3, 6, 8}) kb.enableKey(n);
}

HandlerResult RaceScreen::startRace() {
    openRotation();
    ctx_.con.setKeyLabel(5, "AlStrt");
    ctx_.keys().enableKey(5);
    armedKeys_ = 51;
    startSession(ctx_, 0);
    showDueKart(ctx_);
    return HandlerResult::Redraw;
}

// F5 goes with the first crossing, whichever kart it is.
void RaceScreen::closeAllStart() {
    if (armedKeys_ != 51) return;
    ctx_.keys().disableKey(5);
    ctx_.con.setKeyLabel(5, "");
    armedKeys_ = 1;
}

HandlerResult RaceScreen::allStart() {
    closeAllStart();
    for (int k = 1; k <= kRaceKarts; ++k) fix_.press(k);
    ctx_.state.clockRunning = 1;
    showDueKart(ctx_);
    return HandlerResult::Redraw;
}

// Any kart's key records its crossing, whichever is due: the rotation only guides.
HandlerResult RaceScreen::kartCrosses(int kart) {
    closeAllStart();
    fix_.press(kart);
    showDueKart(ctx_);
    return HandlerResult::Redraw;
}

HandlerResult RaceScreen::resumeRace() {
    openRotation();
    armedKeys_ = 1;
    redrawRaceHistory(ctx_);
    showDueKart(ctx_);  // the rotation goes on from the kart that crossed last
    return HandlerResult::Redraw;
}

Hundredths RaceScreen::pollOnce() {
    SessionState& s = ctx_.state;
    Keyboard& kb = ctx_.keys();

    // Hold the armed keys and F10: presses made while the pass draws wait until it ends.
    std::vector<int> held = armedKeyList(armedKeys_);
    held.push_back(10);
    for (int n : held) kb.holdKey(n);

    // The correction menu's keys; the status line once a second, the scroll, the running
    // timers.
    fix_.eachPass();
    if (statusDue(s, ctx_.clock())) fix_.refreshStatus();
    if (s.nextRow[1] == 24) {
        scrollRaceTable(ctx_);
        fix_.showSuspects();
    }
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
