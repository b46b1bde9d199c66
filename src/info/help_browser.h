#pragma once
#include "session/context.h"

namespace tvx {

// Key H of the main menu: the help menu and its six pages, until 9 leaves them.
void runHelpBrowser(Context& ctx);
// The help menu on rows 13..22.
void drawHelpMenu(Console& con);
// Shows help page n (1..6) screen by screen, each ended by a key; returns with the banner and
// the help menu drawn on a cleared screen.
void showHelpPage(Context& ctx, int n);

}  // namespace tvx
