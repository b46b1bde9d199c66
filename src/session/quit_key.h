#pragma once
#include "session/context.h"

namespace tvx {

// The exit handler that F10 runs on every timing screen: hides the label line, disables the
// keys, sets the exit flags and the report row counts. Draws nothing else.
void onQuitKey(Context& ctx);

// The last step of every timing screen after its loop: every function key disabled, the key
// buffer emptied (so a stray digit typed during timing never reaches the menu).
void leaveTimingScreen(Context& ctx);

}  // namespace tvx
