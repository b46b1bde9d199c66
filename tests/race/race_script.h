#pragma once
// Scripting helpers for the race screen tests.
#include <algorithm>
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

// An endurance race of the racer (F2), three drivers and two stops, its laps to the tenth:
//   Ann  10 laps from F5 at 0:01, 61.0 and 62.0 in turn, the last crossing at 10:16; in at
//        10:40, out at 12:25 (1:45, under the 2:00 shortest stop); Bob takes over.
//   Bob  the pit lap to 13:10 (2:54.0, not counting), 12 laps of 60.5 and 61.5 in turn, the
//        last at 25:22; in at 25:30, out at 27:40 (2:10); Cy takes over.
//   Cy   the pit lap to 28:20 (2:58.0), 62.3, 62.0, 62.7, 62.0 and 63.0, the last at 33:32;
//        F10 at 33:40.
// The rules: stints of at most 20 minutes, stops of at least 2, two compulsory stops, 6 to 12
// minutes of driving per driver.
inline TeamRules threeDriverRules() {
    TeamRules r;
    r.drivers = {"Ann", "Bob", "Cy"};
    r.longestStint = Minutes{20};
    r.shortestStop = Minutes{2};
    r.compulsoryStops = 2;
    r.minDriving = Minutes{6};
    r.maxDriving = Minutes{12};
    return r;
}
struct StintLap {
    double time;      // seconds
    double crossing;  // after the green flag
    int stint;
    bool counts;
};
inline std::vector<StintLap> threeDriverLaps() {
    std::vector<StintLap> laps;
    double t = 1;
    auto lap = [&](double time, int stint, bool counts = true) {
        t += time;
        laps.push_back({time, t, stint, counts});
    };
    for (int n = 0; n < 10; ++n) lap(n % 2 == 0 ? 61.0 : 62.0, 1);
    lap(174.0, 2, false);
    for (int n = 0; n < 12; ++n) lap(n % 2 == 0 ? 60.5 : 61.5, 2);
    lap(178.0, 3, false);
    for (double time : {62.3, 62.0, 62.7, 62.0, 63.0}) lap(time, 3);
    return laps;
}
// The same rules typed at key 4 of the main menu, back at the menu after.
inline void typeThreeDriverRules(Scenario& s) {
    s.press('4').press('1').answer("Ann").answer("Bob").answer("Cy").answer("");
    s.press('2').answer("20").answer("0").press('3').answer("2").press('4').answer("2");
    s.press('5').answer("6").answer("12").press('9');
}
inline std::vector<Press> threeDriverRace() {
    std::vector<Press> presses{{0, F9}, {1, F5}};
    for (const StintLap& l : threeDriverLaps()) presses.push_back({l.crossing, F2});
    for (double pit : {640.0, 745.0, 1530.0, 1660.0}) presses.push_back({pit, F4});
    std::stable_sort(presses.begin(), presses.end(),
                     [](const Press& a, const Press& b) { return a.at < b.at; });
    presses.push_back({2020, F10});
    return presses;
}

}  // namespace tvx::test
