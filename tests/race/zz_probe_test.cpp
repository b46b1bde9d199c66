/*
 * Plays a scripted run of function keys through the race format and prints the resulting screen
 * and row counters for reading by eye.
 */
#include <gtest/gtest.h>
#include <iostream>
#include "race/race_screen.h"
#include "race/race_script.h"
namespace tvx::test {
namespace {
TEST(Probe, Headings) {
    RaceScenario s;
    play(s, {{0, F9}, {2, F2}, {3, F3}, {5, F5}, {65, F1}, {66.5, F2}, {68, F3}}, 69);
    s.run(runRaceFormat);
    std::cout << s.screen(1, 25) << "\n";
    for (int i=1;i<=5;++i) std::cout << i << " row " << s.state.nextRow[i] << " n " << s.state.lapCount[i] << "\n";
}
}
}
