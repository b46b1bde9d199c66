#include "race/race_display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "race/race_screen.h"
#include "race/race_script.h"

namespace tvx::test {
namespace {

TEST(RaceDisplay, RacerLapOfOneSecondOrLessClosesNoSplit) {
    struct Case {
        double racerLap;
        int splits;
    };
    for (Case c : {Case{1.00, 0}, Case{1.01, 1}}) {
        SCOPED_TRACE(c.racerLap);
        RaceScenario s;
        s.at(rel(0)).press(F9).at(rel(10)).press(F5);
        s.at(rel(10.5)).press(F1).at(rel(10 + c.racerLap)).press(F2);
        s.at(rel(12)).wake();
        s.run(runRaceFormat);
        EXPECT_EQ(s.state.lapCount[3], 1);
        EXPECT_EQ(s.state.lapCount[2], c.splits);
        if (c.splits == 0) {
            // The split timer from the leader's crossing keeps running, now beside lap 2.
            EXPECT_EQ(s.state.timerStart[2], rel(10.5));
            EXPECT_EQ(s.text(6, 21, 7), " 0:01.0");
        } else {
            EXPECT_EQ(s.state.timerStart[2], 0_h);
            EXPECT_EQ(s.text(5, 21, 7), " 0:00.5");
            EXPECT_EQ(s.state.history(2, 1), "      0:00.5 ");
        }
    }
}

TEST(RaceDisplay, RunningSplitTimerRows) {
    const std::vector<Press> script{{0, F9}, {1, F5}, {63, F1}, {66.5, F2}, {68, F3}, {124.5, F1}};
    struct Check {
        double at;
        int row, column;
        const char* text;
    };
    const std::vector<Check> checks{
        // No split timer before the leader's first lap: only the three lap timers on row 5.
        {30, 5, 1,
         "      0:29.0                         0:29.0                          0:29.0     "},
        // The leader's lap 1 on row 5, its split timer to the racer beside it, lap 2 on row 6.
        {65.2, 5, 1, "  1   1:02.0         0:02.0         "},
        {65.2, 6, 6, " 0:02.0"},
        // The closed split on row 5; the racer-to-follower split runs on row 5 too.
        {67.5, 5, 21, " 0:03.5"},
        {67.5, 5, 53, " 0:01.0"},
        // After the leader's lap 2 the next split runs on row 6, beside it.
        {127.6, 5, 53, " 0:01.5"},
        {127.6, 6, 21, " 0:03.0"},
        {127.6, 6, 53, "       "},
    };
    for (const Check& c : checks) {
        SCOPED_TRACE(c.at);
        RaceScenario s;
        play(s, script, c.at);
        s.run(runRaceFormat);
        if (c.column == 1 && std::string(c.text).size() == 80) EXPECT_EQ(s.row(c.row), c.text);
        else
            EXPECT_EQ(s.text(c.row, c.column, static_cast<int>(std::string(c.text).size())),
                      c.text);
    }
}

// Nothing is ever drawn over the banner or the headings: a split that closes before the leader
// has a lap goes on the first lap row, and the next one below it.
TEST(RaceDisplay, SplitsBeforeTheLeadersFirstLapStayOffTheHeadings) {
    struct Case {
        const char* what;
        std::vector<Press> script;
        double end;
        std::vector<std::pair<int, const char*>> leaderSplits, racerSplits;  // row, text
    };
    // The racer and the follower cross first; F5 is gone with their crossings.
    const std::vector<Press> behindFirst{{0, F9},    {2, F2},  {3, F3},     {5, F5},     {65, F1},
                                         {66.5, F2}, {68, F3}, {126.5, F1}, {128.5, F2}, {130, F3}};
    const std::vector<Case> cases{
        {"the karts behind cross before the leader ever does",
         behindFirst,
         69,
         {{5, " 0:01.5"}},
         {{5, " 0:01.5"}}},
        {"and the splits of the next lap go below",
         behindFirst,
         131,
         {{5, " 0:01.5"}, {6, " 0:02.0"}},
         {{5, " 0:01.5"}, {6, " 0:01.5"}}},
        {"the racer's first lap before the leader's first crossing: ahead",
         {{0, F9}, {2, F2}, {63, F2}, {64, F1}},
         65,
         {{5, "-0:01.0"}},
         {}},
    };
    RaceScenario entry;
    entry.wake();
    entry.run(runRaceFormat);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RaceScenario s;
        play(s, c.script, c.end);
        s.run(runRaceFormat);
        EXPECT_EQ(s.screen(1, 4), entry.screen(1, 4));
        for (auto [row, text] : c.leaderSplits) EXPECT_EQ(s.text(row, 21, 7), text) << row;
        for (auto [row, text] : c.racerSplits) EXPECT_EQ(s.text(row, 53, 7), text) << row;
        EXPECT_EQ(s.state.lapCount[2], static_cast<int>(c.leaderSplits.size()));
        EXPECT_EQ(s.state.lapCount[4], static_cast<int>(c.racerSplits.size()));
    }
}

TEST(RaceDisplay, LapsRemainingFromTheLeadersAverage) {
    struct Case {
        const char* what;
        double raceLength;
        double start;        // F5, seconds after F9
        int laps;            // leader laps of 61.5 s
        const char* figure;  // row 24 from column 71, six characters
        const char* remaining;
    };
    const std::vector<Case> cases{
        {"the worked example", 2700, 60, 10, "33    ", "33:41"},
        {"less than one average lap left", 130, 1, 2, " 1    ", " 0:02"},
        {"the lap on which the time ran out", 130, 1, 3, " 0    ", " 0:00"},
        {"every lap after that", 130, 1, 4, " 0    ", " 0:00"},
        {"no race length: nothing drawn", 0, 1, 4, "      ", "     "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RaceScenario s;
        s.state.raceLength = secs(c.raceLength);
        allStartRace(s, c.laps, c.start);
        double lastLeader = c.start + 61.5 * c.laps;
        s.at(rel(lastLeader + 4.5)).wake();
        s.run(runRaceFormat);
        EXPECT_EQ(s.text(24, 71, 6), c.figure);
        EXPECT_EQ(s.text(24, 44, 5), c.remaining);
    }
}

// F5 and F1 in the same hundredth give a lap of 0:00.0 and no average lap: the figure stays.
TEST(RaceDisplay, NoAverageLeavesTheLapsRemaining) {
    RaceScenario s;
    s.at(rel(0)).press(F9).at(rel(10)).press(F5).press(F1);
    s.at(rel(11)).wake();
    s.run(runRaceFormat);
    EXPECT_EQ(s.state.history(1, 1), "  1   0:00.0 ");
    EXPECT_EQ(s.text(24, 71, 6), "      ");
}

TEST(RaceDisplay, TableScrollsFromTheLeadersLap19) {
    std::vector<Press> script{{0, F9}, {1, F5}};
    auto round = [&](int lap) {
        double t = 1 + 61.5 * lap;
        script.insert(script.end(), {{t, F1}, {t + 1.5, F2}, {t + 3.2, F3}});
    };
    for (int lap = 1; lap <= 19; ++lap) round(lap);
    round(20);
    const double lap19 = 1 + 61.5 * 19, lap20 = 1 + 61.5 * 20;
    {
        SCOPED_TRACE("after the leader's lap 19");
        RaceScenario s;
        play(s, script, lap19 + 1);
        s.run(runRaceFormat);
        const SessionState& st = s.state;
        EXPECT_EQ(st.nextRow, (SessionState::Columns<int>{0, 23, 21, 22, 21, 22}));
        // Rows 5 to 22 show the leader's laps 2 to 19, row 23 its running lap.
        for (int row = 5; row <= 22; ++row)
            EXPECT_EQ(s.text(row, 1, 13), st.history(1, row - 3)) << row;
        EXPECT_EQ(s.text(23, 1, 14), "      0:01.0  ");
        // The others' laps 2 to 18 on rows 5 to 21; their timers and the split timer of lap 19
        // moved up to row 22; row 23 is blank beside the leader.
        for (int slot : {2, 3, 4, 5})
            EXPECT_EQ(s.text(21, st.slotColumn[slot] - 5, 13), st.history(slot, 18)) << slot;
        EXPECT_EQ(s.text(5, 32, 13), st.history(3, 2));
        EXPECT_EQ(s.text(22, 16, 64), std::string(6, ' ') + "0:01.0" + std::string(10, ' ') +
                                          "1:01.0" + std::string(26, ' ') + "0:59.0" +
                                          std::string(4, ' '));
        EXPECT_EQ(s.text(23, 15, 66), std::string(66, ' '));
    }
    {
        SCOPED_TRACE("the racer's lap 19 on row 22, then the next scroll");
        RaceScenario s;
        play(s, script, lap19 + 2);
        s.run(runRaceFormat);
        EXPECT_EQ(s.text(22, 32, 13), s.state.history(3, 19));
        EXPECT_EQ(s.text(23, 37, 7), " 0:00.0");

        RaceScenario t;
        play(t, script, lap20 + 1);
        t.run(runRaceFormat);
        EXPECT_EQ(t.text(21, 32, 13), t.state.history(3, 19));
        EXPECT_EQ(t.text(22, 1, 13), t.state.history(1, 20));
        EXPECT_EQ(t.text(22, 37, 7), " 1:01.0");
        EXPECT_EQ(t.state.nextRow, (SessionState::Columns<int>{0, 23, 21, 22, 21, 22}));
    }
}

TEST(RaceDisplay, F10ThenF7BringsBackEveryEntry) {
    std::vector<Press> script{{0, F9}, {1, F5}};
    for (int lap = 1; lap <= 21; ++lap) {
        double t = 1 + 61.5 * lap;
        script.insert(script.end(), {{t, F1}, {t + 1.5, F2}, {t + 3.2, F3}});
    }
    const double quit = 1 + 61.5 * 21 + 10;

    RaceScenario before;
    play(before, script, quit - 1);
    before.run(runRaceFormat);

    RaceScenario s;
    script.push_back({quit, F10});
    play(s, script, quit);
    s.runFromMenu(runRaceFormat);
    EXPECT_EQ(s.text(13, 1, 21), "  PRESS KEY TO SELECT");  // back at the menu

    // Back in: the empty layout, the status line counting, the running timers on their rows.
    s.at(rel(quit + 5)).wake();
    s.run(runRaceFormat);
    EXPECT_EQ(s.screen(5, 22), std::string(17, '\n'));
    EXPECT_EQ(s.text(23, 6, 7), " 0:15.0");
    EXPECT_EQ(s.text(23, 37, 7), " 0:13.0");
    EXPECT_EQ(s.text(24, 18, 5), "21:47");

    s.at(rel(quit + 6)).press(F7);
    s.at(rel(quit + 6.5)).wake();
    s.run(runRaceFormat);
    for (int row = 5; row <= 22; ++row) EXPECT_EQ(s.row(row), before.row(row)) << row;
    EXPECT_EQ(s.text(23, 6, 7), " 0:16.0");
    EXPECT_EQ(s.keys().state(1), TrapState::Enabled);
}

}  // namespace
}  // namespace tvx::test
