#pragma once
#include <array>
#include <string>

#include "session/context.h"

namespace tvx {

// Drawing of the practice timing screen: five kart columns on rows 5 to 23, headings on row 4,
// the status line on row 24.

// Cuts names[1..5] to their first eight characters in place, then draws row 3 (blank), the
// headings on row 4 and the status labels on row 24; the cursor ends at row 5, column 1.
void drawPracticeLayout(Console& con, std::array<std::string, 6>& names);

// Kart k's running lap timer on its next row; a full column (next row 24) scrolls first so
// that rows 5 to 22 show its 18 latest laps. Stamps lastCarTick[k].
void refreshPracticeTimer(Context& ctx, int k);

// The lap kart k has just completed (lastTime[k] set): number and time on its next row, the
// stored line, the counters.
void drawPracticeLap(Context& ctx, int k);

// The laps-remaining figure from kart 1's average lap, cursor kept.
void updatePracticeLapsRemaining(Context& ctx);

// Every column redrawn from its stored lines, latest just above its next row.
void redrawPracticeColumns(Context& ctx);

}  // namespace tvx
