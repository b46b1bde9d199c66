#pragma once
#include "shell/main_menu.h"

namespace tvx {

// The main menu's activities: the three formats, their reports and the information pages.
MenuActions programActions();

}  // namespace tvx
