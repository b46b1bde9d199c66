#pragma once
#include <optional>
#include <string>

#include "session/context.h"

namespace tvx {

// Rows 3, 4 and 24 of the empty split screen; the identifiers are cut to eight characters.
void drawSplitScreen(Context& ctx);

// Prints stored line `slot` of kart k on the kart's next row (row 22 again while it is full).
void showSplitLine(Context& ctx, int kart, int slot);

// Kart k's once-a-second redraw: the scroll of a full column, the running interval timer and
// the running lap line on row 23.
void refreshSplitColumn(Context& ctx, int kart);

// The laps-remaining figure from kart 1's completed laps, measured from the end of its last
// completed lap (the split format counts its lap in progress); and the figure drawn.
std::optional<std::string> splitLapsRemaining(const SessionState& state);
void showLapsRemaining(Context& ctx);

// The first eight characters of the running lap line: the lap number in its field, then blanks.
std::string runningLapField(int lap);

}  // namespace tvx
