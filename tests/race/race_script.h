#pragma once
// Scripting helpers for the race screen tests.
#include <string>
#include <vector>

#include "support/scenario.h"

namespace tvx::test {

constexpr double kGreen = 36000;  // 10:00:00, the reading of F9 in most scripts
inline Hundredths rel(double seconds) { return secs(kGreen + seconds); }

// A scenario whose clock starts five seconds before the green flag, so the race screen is
// open before the first scripted key.
struct RaceScenario : Scenario {
    RaceScenario() : Scenario(rel(-5)) {}
};

// The three karts cross in turn: the leader at `leader` seconds after the green flag, the
// racer and the follower the given gaps later.
inline void crossings(Scenario& s, double leader, double racerGap = 1.5, double followerGap = 3.2) {
    s.at(rel(leader)).press(F1);
    s.at(rel(leader + racerGap)).press(F2);
    s.at(rel(leader + followerGap)).press(F3);
}

// F9 at the green flag and F5 at `start`, then `laps` rounds of crossings `lap` seconds apart.
inline void allStartRace(Scenario& s, int laps, double start = 1, double lap = 61.5) {
    s.at(rel(0)).press(F9);
    s.at(rel(start)).press(F5);
    for (int n = 1; n <= laps; ++n) crossings(s, start + lap * n);
}

// A script of presses, played up to a reading so that several scenarios can stop it at
// different moments.
struct Press {
    double at;  // seconds after the green flag
    KeyText key;
};
inline void play(Scenario& s, const std::vector<Press>& script, double end) {
    for (const Press& p : script)
        if (p.at <= end) s.at(rel(p.at)).press(p.key);
    s.at(rel(end)).wake();
}

}  // namespace tvx::test
