#pragma once
#include "session/context.h"

namespace tvx {

// The practice timing screen: up to five karts timed on their own keys F1 to F5, F9 to start
// a session, F7 to continue one left by F10. Returns after F10.
void runPracticeScreen(Context& ctx);

// F9: a new session; every kart's data wiped.
void startPracticeSession(Context& ctx);
// F1 to F5: kart k crossed the line. Its first mark starts its timer, every later one
// completes a lap.
void markPracticeCar(Context& ctx, int k);
// How the practice screen records and draws, for its corrections.
struct TimingFormat;
TimingFormat practiceTiming();
// F7: the session left by F10 carries on, columns redrawn from the stored laps.
void resumePracticeSession(Context& ctx);

}  // namespace tvx
