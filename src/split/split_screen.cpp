#include "split/split_screen.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/time_text.h"
#include "session/banner.h"
#include "session/correction_keys.h"
#include "session/session_screen.h"
#include "session/timing_screen.h"
#include "split/split_display.h"

namespace tvx {

namespace {

constexpr int kKarts = 3;

// The lap number field and the blanks that follow it: a number wider than its three positions
// takes blanks from the run after it, so the time stays in place.
std::string lapFieldThenBlanks(int lap, int blanks) {
    std::string field = lapNumberText(lap);
    int extra = static_cast<int>(field.size()) - 3;
    return field + std::string(static_cast<std::size_t>(std::max(1, blanks - extra)), ' ');
}

}  // namespace

std::string splitIntervalLine(int lap, int interval, const std::string& time) {
    return lapFieldThenBlanks(lap, 3) + std::to_string(interval) + "  " + time + " ";
}

std::string splitLapLine(int lap, const std::string& time) {
    return lapFieldThenBlanks(lap, 6) + time + " ";
}

namespace {

// The split format's own fields, emptied as its session starts.
void clearSplitFields(SessionState& s) {
    for (int i = 1; i <= 5; ++i) {
        s.intervalCount[i] = 0;
        s.lapStart[i] = Hundredths{};
    }
    for (int k = 1; k <= kKarts; ++k) s.splitLineCount[k] = 0;
}

constexpr int kFirstRow = 5, kLastRow = 22;

// The columns drawn anew from the stored lines, after a correction.
void redrawSplit(Context& ctx) {
    SessionState& s = ctx.state;
    for (int r = kFirstRow; r <= 23; ++r) ctx.con.writeAt(r, 1, std::string(80, ' '));
    for (int k = 1; k <= kKarts; ++k) {
        int slot = s.splitLineCount[k];
        for (int r = std::min(s.nextRow[k], kLastRow + 1) - 1; r >= kFirstRow; --r, --slot) {
            const std::string& line = s.history(k, slot);
            if (!line.empty()) ctx.con.writeAt(r, s.splitColumn[k] - 5, line);
        }
        if (s.timerStart[k] != Hundredths{}) refreshSplitColumn(ctx, k);
    }
    if (s.lapCount[1] > 1 && s.raceLength != Hundredths{}) {
        showLapsRemaining(ctx);
    } else {
        drawLapsRemaining(ctx, "");
    }
}

}  // namespace

void startSplitSession(Context& ctx) {
    startSession(ctx, FormatId::Split, 1);
    clearSplitFields(ctx.state);
}

TimingFormat splitTiming(const SessionState& state) {
    TimingFormat f;
    f.karts = kKarts;
    f.intervals = state.intervalsPerLap;
    f.timingPoints = true;
    f.clear = [](SessionState& s) {
        clearTimingTables(s, 1);
        clearSplitFields(s);
    };
    f.mark = markSplitKart;
    f.settle = [](Context& ctx) {
        // What the scroll of a full column does to its row.
        for (int k = 1; k <= kKarts; ++k)
            ctx.state.nextRow[k] = std::min(ctx.state.nextRow[k], kLastRow);
    };
    f.redraw = redrawSplit;
    f.shownLaps = [](const SessionState& s, int k, const auto& visit) {
        const int perLap = s.intervalsPerLap + 1;
        int slot = s.splitLineCount[k];
        if (s.nextRow[k] <= kLastRow) visit(s.nextRow[k], s.splitColumn[k] + 11, 0);
        for (int r = std::min(s.nextRow[k], kLastRow + 1) - 1; r >= kFirstRow && slot >= 1;
             --r, --slot) {
            if (slot % perLap == 0)
                visit(r, s.splitColumn[k] - 6 + static_cast<int>(s.history(k, slot).size()),
                      slot / perLap);
        }
    };
    return f;
}

void markSplitKart(Context& ctx, int k) {
    SessionState& s = ctx.state;
    const int n = s.intervalsPerLap;
    s.crossTime[k] = ctx.clock();
    if (s.timerStart[k] == Hundredths{}) {
        // The kart's first mark: its timers start, nothing is recorded.
        s.timerStart[k] = s.crossTime[k];
        if (k == 1 && s.firstLapStart == Hundredths{}) s.firstLapStart = s.crossTime[k];
        s.lapStart[k] = s.crossTime[k];
    } else {
        s.lastTime[k] = s.crossTime[k] - s.timerStart[k];
        ctx.events->lapRecorded(s, {LapEntry::Kind::Interval, k, s.lapCount[k], s.lastTime[k],
                                    s.crossTime[k], std::nullopt, std::nullopt});
        ++s.intervalCount[k];
        s.lastTimeText[k] = timeText(s.lastTime[k], 1);
        s.splitLineCount[k] = (s.lapCount[k] - 1) * (n + 1) + s.intervalCount[k];
        s.setHistory(k, s.splitLineCount[k],
                     splitIntervalLine(s.lapCount[k], s.intervalCount[k], s.lastTimeText[k]));
        showSplitLine(ctx, k, s.splitLineCount[k]);
        if (s.intervalCount[k] >= n) {
            // The same mark closes the lap, timed from the mark that opened it.
            s.lastTime[k] = s.crossTime[k] - s.lapStart[k];
            s.lastTimeText[k] = timeText(s.lastTime[k], 1);
            s.intervalCount[k] = 0;
            s.splitLineCount[k] = s.lapCount[k] * (n + 1);
            s.setHistory(k, s.splitLineCount[k], splitLapLine(s.lapCount[k], s.lastTimeText[k]));
            showSplitLine(ctx, k, s.splitLineCount[k]);
            ctx.events->lapRecorded(s, {LapEntry::Kind::Lap, k, s.lapCount[k], s.lastTime[k],
                                        s.crossTime[k], std::nullopt, std::nullopt});
            ++s.lapCount[k];
            s.lapStart[k] = s.crossTime[k];
        }
    }
    s.timerStart[k] = s.crossTime[k];
    if (k == 1 && s.lapCount[1] > 1 && s.raceLength != Hundredths{}) showLapsRemaining(ctx);
}

void runSplitTiming(Context& ctx) {
    SessionState& s = ctx.state;
    Console& con = ctx.con;
    Keyboard& kb = ctx.keys();
    con.clearScreen();
    drawBanner(con);
    drawSplitScreen(ctx);

    CorrectionKeys fix(ctx, splitTiming(s));
    std::vector<std::pair<int, TimingScreen::Handler>> handlers{
        {6, [&fix] { return fix.undo(); }}, {8, [&fix] { return fix.openMenu(); }}};
    TimingScreen::Labels labels{};
    for (int k = 1; k <= kKarts; ++k) {
        handlers.push_back({k, [&fix, k] { return fix.press(k); }});  // draws what it changes
        labels[k] = s.carName[k];
    }
    labels[6] = CorrectionKeys::kUndoLabel;
    labels[8] = CorrectionKeys::kFixLabel;
    labels[10] = "Quit";
    TimingScreen screen(ctx, FormatId::Split, std::move(handlers), labels);
    // F4, F5, F7 and F9 stay untrapped here, whatever an earlier screen left on them.
    for (int n = 4; n <= 9; ++n) kb.disableKey(n);

    // The session starts before the keys are trapped, so no mark can come ahead of it.
    startSplitSession(ctx);
    for (int k = 1; k <= kKarts; ++k) kb.enableKey(k);
    kb.enableKey(6);
    kb.enableKey(8);
    kb.enableKey(10);

    // A column that scrolls gets its suspect marks back; every pass reads the correction
    // menu's keys first.
    TimingScreen::Pass pass = columnTickPass(ctx, screen, kKarts, [&ctx, &fix](int k) {
        const bool scrolls = ctx.state.nextRow[k] == kLastRow + 1;
        refreshSplitColumn(ctx, k);
        if (scrolls) fix.showSuspects(k);
    });
    screen.run(fix.around(std::move(pass)));
}

}  // namespace tvx
