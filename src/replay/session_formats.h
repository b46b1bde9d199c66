#pragma once
#include <span>
#include <string>
#include <string_view>

#include "core/text_sink.h"
#include "session/context.h"
#include "session/correction_keys.h"

namespace tvx {

// The CSV columns a format adds after format, kart, lap, lap time and crossing.
enum class LapColumns { None, Split, Intervals };

struct SessionFormat {
    FormatId id;
    std::string_view name;             // in the journal and in SessionState::modeTag
    std::string_view word;             // what a person reads: race, practice, split
    char menuKey;                      // the main menu's key that enters it
    void (*enter)(Context& ctx);       // its screen, from the menu
    void (*saveReport)(Context& ctx);  // key 8: the report asked for and saved
    void (*writeReport)(Context& ctx, TextSink& out);  // the same report's text
    // The kept-session summary and the CSV: the columns its karts are timed in, the karts'
    // fixed names by column (empty: the car names, "Car N" for an empty one), and how many of
    // a kart's counted laps are still in progress.
    std::span<const int> kartColumns;
    std::span<const std::string_view> kartNames;
    int lapsInProgress;
    LapColumns lapColumns;
    TimingFormat (*timing)(const SessionState& state);  // how its screen records crossings
    std::string (*htmlReport)(Context& ctx);            // the same report as one HTML page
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
