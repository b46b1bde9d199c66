#pragma once
#include "session/context.h"

namespace tvx {

// Key 2 of the main menu: the identifier entry screen, then the practice timing screen until
// F10.
void runPracticeFormat(Context& ctx);

// The five identifiers with their labels on rows 4 to 8, each starting at column 14.
void showCarIdentifiers(Context& ctx);

}  // namespace tvx
