#pragma once
#include <optional>

#include "core/page.h"
#include "core/types.h"

namespace tvx {

struct CalendarDate {
    int year = 2000, month = 1, day = 1;
};

// The only code that talks to the host: the clock, key input and showing the page.
class Terminal {
public:
    virtual ~Terminal() = default;
    // Hundredths since the midnight that began the day of start-up; it does not wrap at midnight.
    // The clock reads the moment of the last wake-up: it moves when a blocking waitKey returns
    // (one whose `until` is later than the reading), never between two wake-ups, so a key and
    // the handler that acts on it see the same reading however long the work in between takes,
    // and a replay that gives the program the recorded readings makes it act exactly alike.
    virtual Hundredths clock() = 0;
    // The date of the day of start-up (reading 0 is its midnight).
    virtual CalendarDate startDate() = 0;
    // The next key, or nothing once the clock reaches `until`. A reading at or before the clock
    // polls without waiting: it reads what input has come but does not move the clock.
    virtual std::optional<KeyText> waitKey(Hundredths until) = 0;
    // Make the host show the page.
    virtual void show(const Page& page) = 0;
    // Sound the host's bell, where it has one (a warning that must not be missed).
    virtual void bell() {}
};

// Thrown out of waitKey when the user ends the program at the host itself, outside every screen:
// Esc on the notice of a terminal too small for the page. The program ends as a clean quit.
struct QuitAtTerminal {};

constexpr Hundredths kForever{INT64_MAX / 4};

}  // namespace tvx
