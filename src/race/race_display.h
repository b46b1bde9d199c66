#pragma once
#include <string>

#include "session/context.h"

namespace tvx {

// Everything the race screen draws, and the recording of a crossing. Slots: 1 leader,
// 2 leader-to-racer split, 3 racer, 4 racer-to-follower split, 5 follower.

// The column headings of row 4.
extern const char* const kRaceHeadings;

// Rows 3, 4 and 24 (blank row, headings, status line labels); the cursor ends at row 5, column 1.
void drawRaceLayout(Console& con);

// Records a crossing of the leader (1), racer (3) or follower (5): starts or completes the
// kart's lap, prints and stores the lap entry, closes the split to the kart ahead and, for the
// leader, updates the laps-remaining estimate. The karts may cross in any order: a split is
// the gap between the two karts' crossings as they happened, and when the kart behind crossed
// first (it is ahead) the split closes at the other kart's crossing, with a minus sign.
void markRaceKart(Context& ctx, int slot);
// The split of a kart that is ahead of the one it follows by `gap`: "-0:01.2".
std::string gapAheadText(Hundredths gap);

// The stored entry of a split: five blanks, the split time text, a blank.
std::string splitEntryText(const std::string& timeText);

// Moves the table up one row once the leader's latest lap stands on row 23, reprinting the
// latest 18 entries of every slot from the stored entries.
void scrollRaceTable(Context& ctx);

// The running lap timers of slots 1, 3, 5 and the running split timers of slots 2 and 4.
void drawRunningLapTimers(Context& ctx);
void drawRunningSplitTimers(Context& ctx);
// The row on which split slot 2 or 4 shows its running timer.
int runningSplitRow(const SessionState& state, int slot);
// Whether split slot 2 or 4 shows a running timer.
bool splitTimerShown(const SessionState& state, int slot);

// Reprints every stored entry on the row where it stood when the screen was left.
void redrawRaceHistory(Context& ctx);

}  // namespace tvx
