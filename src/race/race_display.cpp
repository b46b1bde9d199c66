#include "race/race_display.h"

#include <algorithm>

#include "core/time_text.h"
#include "session/session_screen.h"

namespace tvx {

const char* const kRaceHeadings =
    " LAP  LEADER         SPLIT      LAP  DRIVER        SPLIT        LAP PURSUIT";

namespace {
// Rows of the race table: entries from row 5; row 24 is the status line.
constexpr int kFirstTableRow = 5;
constexpr int kScrollRow = 24;   // nextRow[1] reaching it means the table must move up
constexpr int kRunningRow = 23;  // the leader's running lap after a scroll
constexpr Hundredths kShortestSplitLap = Seconds{1};  // a lap of 1 s or less closes no split
}  // namespace

void drawRaceLayout(Console& con) {
    con.writeAt(3, 1, std::string(78, ' '));
    con.writeAt(4, 1, kRaceHeadings);
    drawStatusLine(con);
    con.moveCursor(5, 1);
}

std::string splitEntryText(const std::string& time) { return "     " + time + " "; }

namespace {
// A closed split, on the row of the leader's latest lap; one that closes before the leader has
// a lap (the kart behind crossed first from the start) goes below the slot's previous split,
// from the first lap row on, never over the headings nor over the split before it.
void recordSplit(Context& ctx, int sp, const std::string& text) {
    SessionState& s = ctx.state;
    const int previous = s.lapCount[sp] > 0 ? s.nextRow[sp] + 1 : kFirstTableRow;
    s.nextRow[sp] = std::min(std::max(s.nextRow[1] - 1, previous), kRunningRow);
    ctx.con.writeAt(s.nextRow[sp], s.slotColumn[sp], text);
    ++s.lapCount[sp];
    s.setHistory(sp, s.lapCount[sp], splitEntryText(text));
}
}  // namespace

void markRaceKart(Context& ctx, int slot) {
    SessionState& s = ctx.state;
    Console& con = ctx.con;
    s.crossTime[slot] = ctx.clock();
    std::optional<LapEntry> lap;  // the lap this crossing completes, told when it is whole
    // Every crossing of the leader or the racer starts the split timer to the kart behind,
    // unless that kart crossed first: the split then closes below, as a gap ahead.
    const bool aheadOfBehind = (slot == 1 || slot == 3) && s.behindWaiting[slot + 1] > Hundredths{};
    if ((slot == 1 || slot == 3) && !aheadOfBehind) s.timerStart[slot + 1] = ctx.clock();

    if (s.timerStart[slot] == Hundredths{}) {
        // The kart's first crossing since the green flag (or the all start): its lap begins.
        s.timerStart[slot] = s.crossTime[slot];
        if (slot == 1 && s.firstLapStart == Hundredths{}) s.firstLapStart = s.timerStart[1];
    } else {
        s.lastTime[slot] = s.crossTime[slot] - s.timerStart[slot];
        lap = LapEntry{LapEntry::Kind::Lap, slot, 0, s.lastTime[slot], s.crossTime[slot], {}, {}};
        // Never on row 24: the leader's table scrolls; a kart that has crossed more often
        // than the leader writes its newest lap over row 23.
        if (s.nextRow[slot] >= kScrollRow) s.nextRow[slot] = kRunningRow;
        ++s.lapCount[slot];
        const int row = s.nextRow[slot];
        con.writeAt(row, s.slotColumn[slot] - 5, lapNumberText(s.lapCount[slot]));
        s.lastTimeText[slot] = timeText(s.lastTime[slot], 1);
        con.writeAt(row, s.slotColumn[slot], s.lastTimeText[slot]);
        ++s.nextRow[slot];
        s.setHistory(slot, s.lapCount[slot], lapEntryText(s.lapCount[slot], s.lastTimeText[slot]));
    }
    s.timerStart[slot] = s.crossTime[slot];

    if (slot == 1 && s.lapCount[1] > 0 && s.raceLength != Hundredths{}) {
        // Two leader marks in one clock tick give no average: the figure stays as it was.
        if (auto laps = runningLapsRemaining(s)) drawLapsRemaining(ctx, *laps);
    }

    if (aheadOfBehind) {
        // The kart behind crossed before this one: it is ahead by the gap.
        const int sp = slot + 1;
        const Hundredths gap = s.crossTime[slot] - s.behindWaiting[sp];
        s.behindWaiting[sp] = Hundredths{};
        recordSplit(ctx, sp, gapAheadText(gap));
        if (lap) lap->behindSplit = -gap;
    }

    if ((slot == 3 || slot == 5) && s.lastTime[slot] > kShortestSplitLap) {
        const int sp = slot - 1;
        s.crossTime[sp] = ctx.clock();
        if (s.timerStart[sp] == Hundredths{}) {
            // The kart ahead has not crossed since: the split closes when it does.
            s.behindWaiting[sp] = s.crossTime[sp];
        } else {
            Hundredths split = s.crossTime[sp] - s.timerStart[sp];
            s.timerStart[sp] = Hundredths{};
            recordSplit(ctx, sp, timeText(split, 1));
            if (lap) lap->split = split;
        }
    }
    if (lap) {
        lap->lap = s.lapCount[slot];
        ctx.events->lapRecorded(s, *lap);
    }
}

std::string gapAheadText(Hundredths gap) {
    std::string text = timeText(gap, 1);
    if (text.starts_with(' ')) return "-" + text.substr(1);
    return "-" + text;
}

void scrollRaceTable(Context& ctx) {
    SessionState& s = ctx.state;
    Console& con = ctx.con;
    s.nextRow = {0, 23, 21, 22, 21, 22};
    for (int i = 1; i <= 5; ++i) {
        // The other slots have not yet recorded the leader's latest lap: their row 22 belongs to
        // the entry still to come.
        int k = i == 1 ? s.lapCount[i] : s.lapCount[i] + 1;
        const int column = s.slotColumn[i] - 5;
        for (int row = 22; row >= kFirstTableRow; --row, --k) {
            const std::string& entry = s.history(i, k);
            if (!entry.empty()) con.writeAt(row, column, entry);
        }
        if (i == 1) {
            con.writeAt(23, 1, std::string(14, ' '));
        } else if (i == 3 || i == 5) {
            con.writeAt(23, column, std::string(16, ' '));
            con.writeAt(22, column, std::string(16, ' '));
        } else {
            con.writeAt(22, s.slotColumn[i], std::string(8, ' '));
        }
    }
    con.moveCursor(23, s.slotColumn[1]);
}

void drawRunningLapTimers(Context& ctx) {
    SessionState& s = ctx.state;
    for (int i : {1, 3, 5}) {
        if (s.timerStart[i] == Hundredths{}) continue;
        ctx.con.writeAt(std::min(s.nextRow[i], kRunningRow), s.slotColumn[i],
                        runningTimerText(ctx.clock() - s.timerStart[i]));
    }
}

bool splitTimerShown(const SessionState& s, int slot) {
    // Shown once the kart ahead has completed a lap.
    return s.timerStart[slot] > Hundredths{} && s.lastTime[slot - 1] > Hundredths{};
}

int runningSplitRow(const SessionState& s, int slot) {
    // Row 5 until the kart behind completes a lap, then the row after this slot's latest split.
    return s.lapCount[slot + 1] < 1 ? kFirstTableRow : std::min(s.nextRow[slot] + 1, kRunningRow);
}

void drawRunningSplitTimers(Context& ctx) {
    SessionState& s = ctx.state;
    for (int i : {2, 4}) {
        if (!splitTimerShown(s, i)) continue;
        ctx.con.writeAt(runningSplitRow(s, i), s.slotColumn[i],
                        runningTimerText(ctx.clock() - s.timerStart[i]));
    }
}

void redrawRaceHistory(Context& ctx) {
    SessionState& s = ctx.state;
    for (int i = 1; i <= 5; ++i) {
        int k = s.lapCount[i];
        // A lap slot's latest entry stands one row above its next row; a split slot's nextRow
        // is the row of its latest split.
        int row = (i % 2 == 1) ? s.nextRow[i] - 1 : s.nextRow[i];
        for (; row >= kFirstTableRow; --row, --k) {
            const std::string& entry = s.history(i, k);
            if (!entry.empty()) ctx.con.writeAt(row, s.slotColumn[i] - 5, entry);
        }
    }
}

}  // namespace tvx
