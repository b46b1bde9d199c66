#include "session/quit_key.h"

#include <algorithm>

namespace tvx {

void onQuitKey(Context& ctx) {
    SessionState& s = ctx.state;
    ctx.con.hideKeyLine();
    for (int n : {1, 2, 3, 4, 5, 7, 9, 10}) ctx.keys().disableKey(n);
    s.exitRequested = 1;
    s.maxLapsPractice = *std::max_element(s.lapCount.begin() + 1, s.lapCount.end());
    s.maxLapsSplit = *std::max_element(s.splitLineCount.begin() + 1, s.splitLineCount.end());
}

void leaveTimingScreen(Context& ctx) {
    for (int n = 1; n <= 10; ++n) ctx.keys().disableKey(n);
    ctx.keys().clearBuffer();
}

}  // namespace tvx
