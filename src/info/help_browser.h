#pragma once
#include "shell/context.h"

namespace tvx {

// Key H of the main menu: the help menu and its six pages. Returns with the screen cleared and
// the banner and the main menu drawn.
void runHelpBrowser(Context& ctx);
// The help menu on rows 13..22.
void drawHelpMenu(Console& con);
// Shows help page n (1..6) screen by screen, each ended by a key; returns with the banner and
// the help menu drawn on a cleared screen.
void showHelpPage(Context& ctx, int n);

}  // namespace tvx
