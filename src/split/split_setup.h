#pragma once
#include "session/context.h"

namespace tvx {

// Format 3 from the main menu: the set-up screen, then the split timing screen (none after
// Escape on the set-up screen). Returns to the menu, which draws itself again.
void runSplitFormat(Context& ctx);

// The set-up screen: identifiers of karts 1 to 3 and the number of intervals per lap.
// True once CONTINUE (key 9) is accepted with an interval count set; false after Escape, which
// leaves for the main menu without a session, keeping what was typed.
bool runSplitSetup(Context& ctx);

// Rows 4 to 8 of the set-up screen: the three identifiers and the interval count.
void showSplitSetupValues(Context& ctx);

// The stored interval count for an answer: cut to 9, raised to 2, then rounded to the nearest
// whole number (3.5 gives 4).
int splitIntervalsFromAnswer(double answer);

}  // namespace tvx
