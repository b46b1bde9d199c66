#pragma once
#include <string>
#include <vector>

#include "core/page.h"

namespace tvx {

// How the 80x25 page sits on the host's screen. A screen of 80 columns and 25 rows or more
// shows it whole from its top left corner; one of exactly 24 rows (most terminal windows open
// at 80x24) shows it without one of its rows, chosen so that nothing written is lost; a smaller
// one shows a notice instead.
constexpr int kLeastHostRows = kRows - 1;

bool hostTooSmall(int columns, int rows);

// The page row a screen of 24 rows leaves out. Row 3 while it is blank: every screen has the
// empty row under the banner there. Else row 25 while it is blank (the label line hidden), so
// that rows 1..24 stay where they are. Else the topmost blank row, else row 1, as if the host
// had scrolled by one row. A row holding the cursor is never left out; a blank row is one of
// blanks without reverse video.
int rowLeftOut(const Page& page);

// The host row showing page row `row` when `leftOut` is left out (0: none); 0 for the row left
// out itself.
int hostRowOf(int row, int leftOut);

// The notice of a screen too small for the page, as the rows it can hold, each at most
// `columns` characters: the size needed and the size it has, that Esc quits and keys typed are
// dropped (with how many so far), how to get a larger window, and that timing goes on.
std::vector<std::string> tooSmallNotice(int columns, int rows, int keysDropped);

}  // namespace tvx
