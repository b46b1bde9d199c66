#pragma once
#include "session/context.h"

namespace tvx {

// The one-screen pages of keys A, C and R of the main menu. Each waits for any key and returns.
void showAbout(Context& ctx);
void showContact(Context& ctx);
void showRegistering(Context& ctx);  // drawn over the menu screen without clearing it

}  // namespace tvx
