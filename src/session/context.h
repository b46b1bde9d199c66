#pragma once
#include <optional>
#include <string>
#include <utility>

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
    // A line for the main menu to show on its screen once it has drawn it again after the
    // activity that set it (the save that succeeded says so): the row and the text.
    std::optional<std::pair<int, std::string>> menuNote{};
    Keyboard& keys() { return con.keyboard(); }
    Hundredths clock() { return con.clockHundredths(); }
};

}  // namespace tvx
