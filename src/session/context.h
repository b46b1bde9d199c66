#pragma once
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "core/console.h"
#include "core/safe_file.h"
#include "session/session_events.h"
#include "session/session_state.h"

namespace tvx {

// The file's full path as the user named it, from the current folder when it is relative.
std::string absolutePath(const std::string& name);

// How the program writes its files, handed in: the folder's own tools for a run, tools that
// write nothing (and give the outcomes the journal recorded) for a replay.
struct FileAccess {
    // Writes a whole file as a save does (a failure is Fault::NotSaved).
    std::function<Status(const std::string& path, const std::string& bytes)> write =
        writeFileSafely;
    // Creates an empty file and opens it: its descriptor, or -1.
    std::function<int(const std::string& path)> openEmpty = openEmptyFile;
    // The full path of a file just written under `path` (as the save says it).
    std::function<std::string(const std::string& path)> savedPath = absolutePath;
};

// What every operation may touch: the session record, the console, the listener of what
// happens and the way files are written.
struct Context {
    SessionState& state;
    Console& con;
    SessionEvents* events = &noSessionEvents();  // never null
    FileAccess files = {};
    bool statusCovered = false;  // row 24 shows a notice in place of its labels
    // The notices for row 24 in the order they came: the first is in view from `since` (none:
    // not yet shown) for kNoticeShownFor, then the next, so each is seen.
    struct Notices {
        std::deque<std::string> waiting;
        std::optional<Hundredths> since;
    };
    Notices notices{};
    // A report key 8 wrote: the row its question left the cursor on, and the file's full path,
    // for the menu to say where it saved and how many laps.
    struct SavedReport {
        int row = 0;
        std::string path;
    };
    std::optional<SavedReport> lastSave{};
    // A line for the main menu to show on its screen once it has drawn it again after an
    // activity, until the next key: the row and the text.
    std::optional<std::pair<int, std::string>> menuNote{};
    Keyboard& keys() { return con.keyboard(); }
    Hundredths clock() { return con.clockHundredths(); }
};

}  // namespace tvx
