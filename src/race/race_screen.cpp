#include "race/race_screen.h"

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "race/race_display.h"
#include "race/stint_panel.h"
#include "session/banner.h"
#include "session/correction_keys.h"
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

constexpr int kRaceKarts = 3;
constexpr const char* kKartLabels[] = {"", "Leader", "Racer", "Follower"};
constexpr const char* kDueLabels[] = {"", ">Lead", ">Racer", ">Foll"};

// The fresh layout, the kart and correction keys open and labelled, and F7 and F9 closed:
// what F9 and F7 both begin with.
void openRotation(Context& ctx) {
    Console& con = ctx.con;
    Keyboard& kb = ctx.keys();
    drawRaceScreen(con);
    con.setKeyLabel(6, CorrectionKeys::kUndoLabel);
    con.setKeyLabel(7, "");
    con.setKeyLabel(8, CorrectionKeys::kFixLabel);
    con.setKeyLabel(9, "");
    kb.disableKey(9);
    kb.disableKey(7);
    for (int n : {1, 2, 3, 6, 8}) kb.enableKey(n);
}

// F9: the green flag; F5, the kart keys and the correction keys open.
void startRace(Context& ctx) {
    startSession(ctx, FormatId::Race, 0);
    ctx.state.pitDriverChosen = 0;
    openRotation(ctx);
    ctx.con.setKeyLabel(5, "AlStrt");
    ctx.keys().enableKey(5);
    showDueKart(ctx);
    drawStintPanel(ctx);
}

// F5 goes with the first crossing, whichever kart it is.
void closeAllStart(Context& ctx) {
    ctx.keys().disableKey(5);
    ctx.con.setKeyLabel(5, "");
}

// The handlers mark first: a key change drains input, and a press it brings in may move the
// clock on before the mark reads it.

// F5: all three lap timers start.
void allStart(Context& ctx, CorrectionKeys& fix) {
    for (int k = 1; k <= kRaceKarts; ++k) fix.press(k);
    ctx.state.clockRunning = 1;
    closeAllStart(ctx);
    showDueKart(ctx);
}

// F1, F2, F3: the kart crosses, whichever is due; the rotation only guides. A pit lap the own
// kart closes is drawn again with its mark. The stint panel follows at once: a crossing can
// take the chequered flag.
void kartCrosses(Context& ctx, CorrectionKeys& fix, int kart) {
    fix.press(kart);
    const auto& own = ctx.state.record.karts[kOwnKart];
    if (kart == kOwnKart && !own.empty() && own.back().notCounting) fix.redrawAll();
    closeAllStart(ctx);
    showDueKart(ctx);
    drawStintPanel(ctx);
}

// F7: the race left by F10 carries on, its entries and laps remaining drawn again, the
// rotation where it was.
void resumeRace(Context& ctx) {
    openRotation(ctx);
    redrawRaceHistory(ctx);
    drawLapsRemainingNow(ctx);
    showDueKart(ctx);
    drawStintPanel(ctx);
}

// The table drawn anew from the stored entries, after a correction.
void redrawRace(Context& ctx) {
    for (int r = 5; r <= 23; ++r) ctx.con.writeAt(r, 1, std::string(80, ' '));
    redrawRaceHistory(ctx);
    drawRunningLapTimers(ctx);
    drawRunningSplitTimers(ctx);
    drawLapsRemainingNow(ctx);
    showDueKart(ctx);
    drawStintPanel(ctx);
}

// The stint panel with the status line; each warning rings the bell once as it begins.
class StintWatch {
public:
    void draw(Context& ctx) {
        std::string warning = drawStintPanel(ctx);
        if (!warning.empty() && warning != shown_) ctx.con.terminal().bell();
        shown_ = std::move(warning);
    }

private:
    std::string shown_;
};

// The status line once a second, and for a race, the stint panel, the scroll and the running
// timers.
void drawRacePass(Context& ctx, bool ownSession, StintWatch& stints) {
    SessionState& s = ctx.state;
    const bool due = statusDue(s, ctx.clock());
    if (due) refreshStatusLine(ctx);
    if (!ownSession) return;
    if (due) stints.draw(ctx);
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

int dueKart(const SessionState& s) {
    // Each kart crosses once a lap, so the kart due is the one that crossed longest ago: in
    // the order they crossed on the latest lap, the one after the kart that crossed last. A
    // kart that has not crossed yet comes first, in the rotation from the last one.
    const auto last = s.record.latest();
    if (!last) return 1;
    int due = 0;
    std::optional<Crossing> oldest;
    for (int step = 1; step <= kRaceKarts; ++step) {
        const int k = (last->kart + step - 1) % kRaceKarts + 1;
        const auto& crossings = s.record.karts[k];
        if (crossings.empty()) return k;
        const Crossing& latest = crossings.back();
        if (!oldest || latest.at < oldest->at ||
            (latest.at == oldest->at && latest.id < oldest->id)) {
            oldest = latest;
            due = k;
        }
    }
    return due;
}

void showDueKart(Context& ctx) {
    const int due = dueKart(ctx.state);
    for (int k = 1; k <= kRaceKarts; ++k)
        ctx.con.setKeyLabel(k, k == due ? kDueLabels[k] : kKartLabels[k]);
    showPitKey(ctx);
}

void showPitKey(Context& ctx) {
    const SessionState& s = ctx.state;
    if (!stintPanelShown(s)) return;
    ctx.con.setKeyLabel(4, s.record.inPits() ? "PitOut" : "PitIn");
    ctx.keys().enableKey(4);
}

HandlerResult PitKeys::pit() {
    SessionState& s = ctx_.state;
    if (!stintPanelShown(s) || s.greenFlagTime == Hundredths{}) return HandlerResult::Handled;
    const bool in = !s.record.inPits();
    if (in) (void)appendPitIn(s.timing, s.record, kOwnKart, ctx_.clock());
    else if (appendPitOut(s.timing, s.record, s.pitDriverChosen, ctx_.clock()))
        s.pitDriverChosen = 0;
    showPitKey(ctx_);
    drawStintPanel(ctx_);
    return HandlerResult::Redraw;
}

void PitKeys::eachPass(bool menuOpen) {
    SessionState& s = ctx_.state;
    if (menuOpen || !s.record.inPits() || !stintPanelShown(s)) return;
    Keyboard& kb = ctx_.keys();
    kb.pump();
    // A driver's digit while the kart is in: the one who goes out next. Any other key is left
    // for the correction keys, which throw it away unread.
    bool chose = false;
    while (const KeyText* key = kb.peekKey()) {
        const int d = key->size() == 1 ? (*key)[0] - '0' : 0;
        if (d < 1 || d > static_cast<int>(s.teamRules.drivers.size())) break;
        (void)kb.readKey();
        s.pitDriverChosen = d;
        chose = true;
    }
    if (chose) drawStintPanel(ctx_);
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

TimingScreen::Pass racePass(Context& ctx, const TimingScreen& screen) {
    // The keys are open while the loop waits: a crossing runs as it comes, and the pass it
    // wakes draws the timers it changed.
    auto stints = std::make_shared<StintWatch>();
    return {[&ctx, &screen, stints] { drawRacePass(ctx, screen.ownSession(), *stints); },
            [&ctx, &screen] { return nextRacePass(ctx, screen.ownSession()); },
            /*holdWhileWaiting=*/false};
}

void runRaceFormat(Context& ctx) {
    Keyboard& kb = ctx.keys();
    drawRaceScreen(ctx.con);
    std::optional<RaceScratchFile> scratch;
    scratch.emplace(ctx.files);
    CorrectionKeys fix(ctx, raceTiming());
    PitKeys pits(ctx);

    // Every handler changes the running timers the passes draw.
    auto redrawn = [&ctx](void (*handler)(Context&)) {
        return [&ctx, handler] {
            handler(ctx);
            return HandlerResult::Redraw;
        };
    };
    auto kart = [&ctx, &fix](int k) {
        return [&ctx, &fix, k] {
            kartCrosses(ctx, fix, k);
            return HandlerResult::Redraw;
        };
    };
    // F4 marks the own kart's stops once a race runs with the team's rules set; its label is
    // blank otherwise (a car name of another format would otherwise stay on it); F6 and F8
    // are named once a race runs.
    TimingScreen screen(
        ctx, FormatId::Race,
        {
            {1, kart(1)},
            {2, kart(2)},
            {3, kart(3)},
            {4, [&pits] { return pits.pit(); }},
            {5,
             [&ctx, &fix] {
                 allStart(ctx, fix);
                 return HandlerResult::Redraw;
             }},
            {6, [&fix] { return fix.undo(); }},
            {7,
             [&ctx, &fix] {
                 resumeRace(ctx);
                 fix.showSuspects();
                 return HandlerResult::Redraw;
             }},
            {8, [&fix] { return fix.openMenu(); }},
            {9, redrawn(startRace)},
        },
        TimingScreen::Labels{"", "", "", "", "", "", "", "Cont", "", "Initiz", "Quit"});

    for (int n : {1, 2, 3, 4, 5, 6, 8}) kb.disableKey(n);
    screen.offerContinue();
    kb.enableKey(9);
    kb.enableKey(10);

    // Every pass reads the correction menu's keys first; a scroll of the table puts the
    // suspect marks back.
    TimingScreen::Pass pass = racePass(ctx, screen);
    pass.draw = [&ctx, &fix, draw = pass.draw] {
        const bool scrolls = ctx.state.nextRow[1] == 24;
        draw();
        if (scrolls) fix.showSuspects();
    };
    pass = fix.around(std::move(pass));
    pass.draw = [&pits, &fix, draw = pass.draw] {
        pits.eachPass(fix.menuOpen());
        draw();
    };
    screen.run(pass);
}  // the handlers unbound and the screen left, then the scratch file closed

}  // namespace tvx
