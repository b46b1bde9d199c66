#pragma once
#include <string>

#include "session/context.h"

namespace tvx {

// The own kart's stint figures in the free cells beside the banner (rows 1 and 2), shown while
// the team's rules are set or a stop is marked: nothing else on the race screen moves.
//
//   row 1:  Ann       12:34/38:00          ...banner...          NEXT STOP BY 13:15:10
//   row 2:  STOPS 2/7  FIT 18:41           ...banner...             STINT LIMIT IN 4:32
//
// The stint limit's warning counts down the time left to it, in whole seconds rounded up.
//
// In the pits row 1 reads "PIT  1:10/2:00 >Bob": the time in the pits against the shortest
// stop, and the driver who goes out next. The warning (row 2, right) is in reverse video. Once
// the own kart has taken the chequered flag its figures stand as it crossed, row 1 right reads
// "CHEQUERED FLAG 13:00:42", and no warning shows.
bool stintPanelShown(const SessionState& state);
// Draws the panel at the clock's reading; returns the warning it shows by its word (empty:
// none), which stays the same while the warning does.
std::string drawStintPanel(Context& ctx);

// In the pits, the driver who goes out next: the one whose digit was typed (`chosen`, 0 for
// none), else the plan's next.
int driverGoingOut(const StintStatus& status, int chosen);

// The warning the panel shows at a status: its word as the live views name it
// ("stintLimitNear"), and its text; empty for none.
const char* stintWarningWord(const StintStatus& status);
std::string stintWarningText(const StintStatus& status);

}  // namespace tvx
