#pragma once
#include <string>
#include <string_view>

#include "core/terminal.h"
#include "core/types.h"

namespace tvx {

// Minutes, a colon and two-digit seconds, with one decimal or none; the seconds are cut,
// never rounded. A negative duration shows " 0" minutes.
std::string timeText(Hundredths duration, int decimals);
// A duration rounded up to whole seconds: a time left or a rule missed never reads 0:00.
inline Hundredths upToSecond(Hundredths d) { return Hundredths{(d.count() + 99) / 100 * 100}; }

// A running timer: whole seconds followed by ".0", so it lines up with recorded times.
std::string runningTimerText(Hundredths duration);

// The duration held by a stored lap or split line: the minutes just before the colon and the
// seconds after it. A line with no time (empty, short) gives 0.
Hundredths lapLineSeconds(std::string_view line);

// Date (mm-dd-yyyy) and time of day (hh:mm:ss, to the nearest second) of a clock reading
// counted from the midnight of `start`.
std::string dateTextOf(CalendarDate start, Hundredths reading);
std::string clockTextOf(Hundredths reading);
// The time of day of a clock reading to the tenth, cut: hh:mm:ss.t.
std::string clockTenthsTextOf(Hundredths reading);

}  // namespace tvx
