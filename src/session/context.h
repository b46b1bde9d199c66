#pragma once
#include "core/console.h"
#include "session/session_state.h"

namespace tvx {

class JournalRecorder;
class ReplayDriver;

// What every operation may touch: the session record and the console.
struct Context {
    SessionState& state;
    Console& con;
    JournalRecorder* journal = nullptr;  // the run's journal; null: nothing is journaled
    ReplayDriver* replay = nullptr;      // set while a journal is replayed: nothing is written
    Keyboard& keys() { return con.keyboard(); }
    Hundredths clock() { return con.clockHundredths(); }
};

}  // namespace tvx
