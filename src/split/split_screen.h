#pragma once
#include <string>

#include "session/context.h"

namespace tvx {

// The split timing screen: the session starts as the screen opens; F1 to F3 mark karts 1 to 3,
// F6 and F8 correct, F10 ends the session and returns to the menu.
void runSplitTiming(Context& ctx);

// Starts the session: clock, tables and every kart's split fields emptied.
void startSplitSession(Context& ctx);

// One mark of kart k (1 to 3): the first mark of the session starts its timers; every later one
// closes an interval, and every intervalsPerLap-th interval also closes the lap.
void markSplitKart(Context& ctx, int kart);

// How the split screen records and draws, for its corrections.
struct TimingFormat;
TimingFormat splitTiming(const SessionState& state);

// The stored lines of the split format, 17 characters for laps below 1000 and times under
// 10 minutes: lap number in a three-character field, interval digit, time text, a blank.
std::string splitIntervalLine(int lap, int interval, const std::string& timeText);
std::string splitLapLine(int lap, const std::string& timeText);

}  // namespace tvx
