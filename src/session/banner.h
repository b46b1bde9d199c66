#pragma once
#include "core/console.h"

namespace tvx {

// The two banner lines and an empty third row at the top of every screen; cursor to (4,1).
void drawBanner(Console& con);

}  // namespace tvx
