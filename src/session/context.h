#pragma once
#include "core/console.h"
#include "session/session_state.h"

namespace tvx {

// What every operation may touch: the session record and the console.
struct Context {
    SessionState& state;
    Console& con;
    Keyboard& keys() { return con.keyboard(); }
    Hundredths clock() { return con.clockSeconds(); }
};

}  // namespace tvx
