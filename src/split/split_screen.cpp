#include "split/split_screen.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/time_text.h"
#include "session/banner.h"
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

void startSplitSession(Context& ctx) {
    SessionState& s = ctx.state;
    startSession(ctx, FormatId::Split, 1);
    for (int i = 1; i <= 5; ++i) {
        s.intervalCount[i] = 0;
        s.lapStart[i] = Hundredths{};
    }
    for (int k = 1; k <= kKarts; ++k) s.splitLineCount[k] = 0;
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
                                    s.crossTime[k], std::nullopt});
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
                                        s.crossTime[k], std::nullopt});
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

    std::vector<std::pair<int, TimingScreen::Handler>> handlers;
    TimingScreen::Labels labels{};
    for (int k = 1; k <= kKarts; ++k) {
        handlers.push_back({k, [&ctx, k] {
                                markSplitKart(ctx, k);  // draws what it changes
                                return HandlerResult::Handled;
                            }});
        labels[k] = s.carName[k];
    }
    labels[10] = "Quit";
    TimingScreen screen(ctx, FormatId::Split, std::move(handlers), labels);
    // F4 to F9 stay untrapped here, whatever an earlier screen left on them.
    for (int n = 4; n <= 9; ++n) kb.disableKey(n);

    // The session starts before the keys are trapped, so no mark can come ahead of it.
    startSplitSession(ctx);
    for (int k = 1; k <= kKarts; ++k) kb.enableKey(k);
    kb.enableKey(10);

    screen.run(columnTickPass(ctx, screen, kKarts, [&ctx](int k) { refreshSplitColumn(ctx, k); }));
}

}  // namespace tvx
