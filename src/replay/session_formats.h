#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/text_sink.h"
#include "session/context.h"
#include "session/lap_model.h"

namespace tvx {

struct SessionFormat {
    FormatId id;
    std::string_view name;             // in the journal and in SessionState::modeTag
    std::string_view word;             // what a person reads: race, practice, split
    char menuKey;                      // the main menu's key that enters it
    void (*enter)(Context& ctx);       // its screen, from the menu
    void (*saveReport)(Context& ctx);  // key 8: the report asked for and saved
    void (*writeReport)(Context& ctx, TextSink& out);  // the same report's text
    std::string (*htmlReport)(Context& ctx);           // the same report as one HTML page
    // Its laps: how its screen records them, its karts' names and parts, what a lap carries
    // (the CSV's columns after the crossing).
    const LapShape& (*laps)();
    // How many of a kart's counted laps are still in progress, for the kept-session summary.
    int lapsInProgress;
    // The laps-remaining figure as its screen shows it, for a session with a length; nothing
    // while it shows none.
    std::optional<std::string> (*lapsRemaining)(const SessionState& state);
};

std::span<const SessionFormat> sessionFormats();
// The format of a name as the journal and modeTag hold it; nothing for one that names none.
const SessionFormat* sessionFormat(std::string_view name);
// The format the main menu's key enters; nothing for another key.
const SessionFormat* formatOfMenuKey(char key);

// Tells the storage the formats' names and how their karts are summed up (FormatNames): once
// at start-up, before any journal is read or written.
void useSessionFormats();

}  // namespace tvx
