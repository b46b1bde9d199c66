#include "split/split_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "session/session_screen.h"
#include "split/split_display.h"
#include "split/split_setup.h"
#include "support/scenario.h"

namespace tvx::test {
namespace {

constexpr double kStart = 36000;  // 10:00:00, the reading at which the session starts
Hundredths rel(double seconds) { return secs(kStart + seconds); }

// The set-up: n intervals, then CONTINUE; the session starts at rel(0).
void setUp(Scenario& s, int n) { s.at(rel(0)).press('6').answer(std::to_string(n)).press('9'); }

// Marks of one kart at the given readings (seconds after the start); scripts run in order,
// so the readings must follow the presses scripted before.
void marks(Scenario& s, const KeyText& key, const std::vector<double>& at) {
    for (double t : at) s.at(rel(t)).press(key);
}

// Kart 1 marked every `step` seconds from rel(first): the first mark, then `count` more.
void regularMarks(Scenario& s, int count, double first = 10, double step = 10) {
    for (int i = 0; i <= count; ++i) s.at(rel(first + step * i)).press(F1);
}

// An 80x25 picture of the expected page, drawn by (row, column, text).
struct Picture {
    std::vector<std::string> rows = std::vector<std::string>(26, std::string(80, ' '));
    Picture& put(int row, int column, const std::string& text) {
        rows[row].replace(static_cast<std::size_t>(column - 1), text.size(), text);
        return *this;
    }
};

TEST(SplitScreen, IntervalsAndTheLapFromTheSameMark) {
    Scenario s;
    setUp(s, 3);
    marks(s, F1, {38.0, 58.0, 79.5, 98.0});  // 20.0, 21.5, 18.5 and the lap of 60.0
    marks(s, F1, {118.0});                   // the next lap begins at slot 5
    s.run(runSplitFormat);

    const SessionState& st = s.state;
    EXPECT_EQ(st.history(1, 1), "  1   1   0:20.0 ");
    EXPECT_EQ(st.history(1, 2), "  1   2   0:21.5 ");
    EXPECT_EQ(st.history(1, 3), "  1   3   0:18.5 ");
    EXPECT_EQ(st.history(1, 4), "  1       1:00.0 ");
    EXPECT_EQ(st.history(1, 5), "  2   1   0:20.0 ");
    EXPECT_EQ(st.splitLineCount[1], 5);
    EXPECT_EQ(st.lapCount[1], 2);
    EXPECT_EQ(st.intervalCount[1], 1);
    EXPECT_EQ(st.lapStart[1], rel(98.0));
    EXPECT_EQ(st.firstLapStart, rel(38.0));
    for (int row = 5; row <= 9; ++row) EXPECT_EQ(s.text(row, 1, 17), st.history(1, row - 4)) << row;
}

TEST(SplitScreen, WholeScreenWhileTiming) {
    Scenario s;
    s.at(rel(0)).press('1').answer("Alpha").press('2').answer("Bravo").press('3').answer(
        "Speedster99");
    setUp(s, 3);
    marks(s, F1, {38.0});
    marks(s, F2, {50.0});
    marks(s, F1, {58.0, 79.5, 98.0});
    s.at(rel(100.5)).wake();
    s.run(runSplitFormat);

    // Last ticks at 100.01: kart 1's interval and lap both began at 98.0, kart 2's at 50.0.
    Picture p;
    p.put(4, 1, " Lap Int Alpha").put(4, 28, "Lap Int Bravo").put(4, 54, "Lap Int Speedste");
    p.put(5, 1, "  1   1   0:20.0 ").put(6, 1, "  1   2   0:21.5 ");
    p.put(7, 1, "  1   3   0:18.5 ").put(8, 1, "  1       1:00.0 ");
    p.put(9, 10, " 0:02.0").put(5, 34, " 0:50.0");
    p.put(23, 1, "  2      0:02.0").put(23, 25, "  1      0:50.0");
    p.put(24, 1, kStatusLine).put(24, 18, " 1:40").put(24, 44, "43:20").put(24, 71, "44");
    p.put(25, 1,
          "1Alpha  2Bravo  3Speeds 4       5       6Undo   7       8Fix    9       10Quit  ");
    for (int row = 3; row <= 25; ++row) EXPECT_EQ(s.row(row), p.rows[row]) << "row " << row;
    EXPECT_EQ(s.state.carName[3], "Speedste");
    EXPECT_TRUE(s.reverseAt(25, 2));
    EXPECT_FALSE(s.reverseAt(25, 26));  // F4's empty label
}

TEST(SplitScreen, FirstMarkRecordsNothingAndStartsTheTimers) {
    Scenario s;
    setUp(s, 2);
    marks(s, F2, {10.0});
    s.at(rel(12.5)).wake();
    s.run(runSplitFormat);

    EXPECT_EQ(s.state.splitLineCount[2], 0);
    EXPECT_EQ(s.state.history(2, 1), "");
    EXPECT_EQ(s.state.timerStart[2], rel(10.0));
    EXPECT_EQ(s.state.lapStart[2], rel(10.0));
    EXPECT_EQ(s.state.firstLapStart, 0_h);  // only kart 1 sets it
    EXPECT_EQ(s.text(5, 25, 16), "          0:02.0");
    EXPECT_EQ(s.text(23, 25, 16), "  1      0:02.0 ");
    for (int row = 6; row <= 22; ++row) EXPECT_EQ(s.text(row, 25, 17), std::string(17, ' ')) << row;
}

TEST(SplitScreen, AFullColumnScrollsAtItsNextTick) {
    // n = 2: twelve marks after the first give 18 lines, the last on row 22.
    auto run = [](double wakeAt) {
        auto s = std::make_unique<Scenario>();
        setUp(*s, 2);
        regularMarks(*s, 12);  // last mark at 130.0
        s->at(rel(wakeAt)).wake();
        s->run(runSplitFormat);
        return s;
    };
    auto before = run(130.0);
    EXPECT_EQ(before->state.nextRow[1], 23);
    for (int row = 5; row <= 22; ++row)
        EXPECT_EQ(before->text(row, 1, 17), before->state.history(1, row - 4));

    auto after = run(130.01);  // the tick: lines 2 to 18 on rows 5 to 21, row 22 freed
    EXPECT_EQ(after->state.nextRow[1], 22);
    for (int row = 5; row <= 21; ++row)
        EXPECT_EQ(after->text(row, 1, 17), after->state.history(1, row - 3));
    EXPECT_EQ(after->text(22, 1, 17), "          0:00.0 ");
    EXPECT_EQ(after->text(23, 1, 16), "  7      0:00.0 ");
    EXPECT_EQ(after->text(5, 25, 40), std::string(40, ' '));  // the other columns are not touched
}

TEST(SplitScreen, OneMarkClosingIntervalAndLapOnAFullColumn) {
    // Lines 19 and 20 come at 140 and 150; the mark at 150 also closes lap 7 (line 21).
    auto run = [](double wakeAt) {
        auto s = std::make_unique<Scenario>();
        setUp(*s, 2);
        regularMarks(*s, 14);
        s->at(rel(wakeAt)).wake();
        s->run(runSplitFormat);
        return s;
    };
    auto before = run(150.0);
    EXPECT_EQ(before->state.history(1, 20), "  7   2   0:10.0 ");
    EXPECT_EQ(before->state.history(1, 21), "  7       0:20.0 ");
    EXPECT_EQ(before->text(22, 1, 17),
              "  7       0:20.0 ");  // the lap line covers the interval line
    EXPECT_EQ(before->text(21, 1, 17), before->state.history(1, 19));

    auto after = run(150.01);
    for (int row = 5; row <= 21; ++row)
        EXPECT_EQ(after->text(row, 1, 17), after->state.history(1, row)) << row;
    EXPECT_EQ(after->text(22, 1, 17), "          0:00.0 ");
    EXPECT_EQ(after->text(23, 1, 16), "  8      0:00.0 ");
}

TEST(SplitScreen, LapsRemainingHoldsBetweenKartOnesLaps) {
    // First mark at 38.0, the first lap of 62.0 s ends at 100.0 with 500 s to go: 9.
    struct Step {
        double at;
        const char* figure;
    };
    const Step steps[] = {{69.0, "  "}, {100.0, " 9"}, {120.0, " 9"}, {162.0, " 8"}};
    for (const Step& step : steps) {
        Scenario s;
        s.state.raceLength = secs(600);
        setUp(s, 2);
        marks(s, F1, {38.0});
        for (const Step& m : steps) {
            if (m.at <= step.at) marks(s, F1, {m.at});
        }
        marks(s, F2, {step.at + 1, step.at + 2});  // another kart's marks leave it alone
        s.run(runSplitFormat);
        EXPECT_EQ(s.text(24, 71, 2), step.figure) << "after the mark at " << step.at;
    }
}

TEST(SplitScreen, NoSessionLengthNoLapsRemaining) {
    Scenario s;
    s.state.raceLength = Hundredths{};
    setUp(s, 2);
    regularMarks(s, 4);
    s.at(rel(60.5)).wake();
    s.run(runSplitFormat);
    EXPECT_EQ(s.state.splitLineCount[1], 6);
    EXPECT_EQ(s.text(24, 18, 5), " 1:00");
    EXPECT_EQ(s.text(24, 44, 8), std::string(8, ' '));
    EXPECT_EQ(s.text(24, 71, 6), std::string(6, ' '));
}

TEST(SplitScreen, ASecondSessionStartsEmpty) {
    Scenario s;
    // What an earlier session of any format leaves behind, in all five columns.
    SessionState& st = s.state;
    st.intervalsPerLap = 2;
    for (int i = 1; i <= 5; ++i) {
        st.lapCount[i] = 7;
        st.timerStart[i] = st.crossTime[i] = st.lapStart[i] = secs(30000);
        st.lastTime[i] = secs(61);
        st.lastTimeText[i] = " 1:01.0";
        st.intervalCount[i] = 1;
        st.nextRow[i] = 12;
        for (int n = 1; n <= 7; ++n) st.setHistory(i, n, "  1  1:01.0 ");
    }
    st.splitLineCount = {0, 9, 4, 6};
    s.at(rel(0)).press('9');  // the interval count is kept: CONTINUE at once
    marks(s, F2, {5.0, 25.0});
    s.at(rel(30.0)).press(F10);
    s.run(runSplitFormat);

    EXPECT_EQ(st.greenFlagTime, rel(0));
    EXPECT_EQ(st.maxLapsSplit, 1);
    EXPECT_EQ(st.splitLineCount[1], 0);
    EXPECT_EQ(st.splitLineCount[3], 0);
    EXPECT_EQ(st.history(2, 1), "  1   1   0:20.0 ");
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(st.lapCount[i], 1) << i;
        EXPECT_EQ(st.intervalCount[i], i == 2 ? 1 : 0) << i;
        EXPECT_EQ(st.lapStart[i], i == 2 ? rel(5.0) : Hundredths{}) << i;
        EXPECT_EQ(st.nextRow[i], i == 2 ? 6 : 5) << i;
        for (int n = 1; n <= 7; ++n) {
            if (i != 2 || n != 1) {
                EXPECT_EQ(st.history(i, n), "") << i << "," << n;
            }
        }
    }
    for (int i : {1, 3, 4, 5}) {
        EXPECT_EQ(st.timerStart[i], 0_h);
        EXPECT_EQ(st.lastTimeText[i], "");
    }
}

// F6 and F8 correct (their own tests); the other free keys do nothing.
TEST(SplitScreen, FunctionKeysFourFiveSevenAndNineDoNothing) {
    auto run = [](bool pressThem) {
        auto s = std::make_unique<Scenario>();
        auto ran = std::make_shared<int>(0);
        // An earlier screen left handlers and enabled traps on F4 to F9.
        for (int n = 4; n <= 9; ++n) {
            s->con.keyboard().setKeyHandler(n, [ran] { ++*ran; });
            s->con.keyboard().enableKey(n);
            s->con.setKeyLabel(n, "Old");
        }
        setUp(*s, 2);
        marks(*s, F1, {5.0, 15.0});
        if (pressThem) {
            for (const KeyText& k : {F4, F5, F7, F9}) s->at(rel(17.0)).press(k);
        }
        marks(*s, F1, {25.0});
        s->at(rel(27.5)).wake();
        s->run(runSplitFormat);
        EXPECT_EQ(*ran, 0);
        return s;
    };
    auto quiet = run(false);
    auto pressed = run(true);
    EXPECT_EQ(pressed->screen(), quiet->screen());
    EXPECT_EQ(pressed->state.splitLineCount[1], 3);
    for (int n : {4, 5, 7, 9}) {
        EXPECT_EQ(pressed->con.keyLabel(n), "") << n;
        EXPECT_EQ(pressed->con.keyboard().state(n), TrapState::Disabled) << n;
    }
    EXPECT_EQ(pressed->con.keyLabel(6), "Undo");
    EXPECT_EQ(pressed->con.keyLabel(8), "Fix");
}

TEST(SplitScreen, F10ReturnsToTheMenuWithTheLinesKept) {
    Scenario s;
    setUp(s, 2);
    regularMarks(s, 3);
    s.at(rel(45.0)).press(F10);
    s.runFromMenu(runSplitFormat);
    EXPECT_EQ(s.state.exitRequested, 1);
    EXPECT_EQ(s.state.maxLapsSplit, 4);
    EXPECT_EQ(s.state.splitLineCount[1], 4);
    EXPECT_EQ(s.text(13, 1, 21), "  PRESS KEY TO SELECT");
    EXPECT_EQ(s.row(25), std::string(80, ' '));
    for (int n = 1; n <= 10; ++n) EXPECT_EQ(s.con.keyboard().state(n), TrapState::Disabled) << n;
}

TEST(SplitScreen, IdleScreenWaitsForTheNextTick) {
    // Ten quiet minutes with one kart running: the loop wakes about once a second for the status
    // line and once a second for the kart, never polling in between.
    Scenario s;
    setUp(s, 2);
    marks(s, F1, {0.5});
    s.at(rel(600.5)).wake();
    s.run(runSplitFormat);
    EXPECT_LE(s.term.waits(), 2 * 601 + 10);
    EXPECT_EQ(s.text(5, 10, 7), " 9:59.0");  // last tick at 600.01
    EXPECT_EQ(s.text(24, 18, 5), "10:00");
}

TEST(SplitScreen, LongSessionsKeepEveryLineAndTheLayout) {
    // n = 2 and 100 laps of kart 1: 300 lines, lap numbers from 100 in the same field.
    Scenario s;
    setUp(s, 2);
    regularMarks(s, 200, 1.0, 10.0);
    s.at(rel(2005.5)).wake();
    s.run(runSplitFormat);
    const SessionState& st = s.state;
    EXPECT_EQ(st.splitLineCount[1], 300);
    EXPECT_EQ(st.history(1, 200), " 67   2   0:10.0 ");
    EXPECT_EQ(st.history(1, 298), "100   1   0:10.0 ");
    EXPECT_EQ(st.history(1, 300), "100       0:20.0 ");
    EXPECT_EQ(s.text(21, 1, 17), st.history(1, 300));
    EXPECT_EQ(s.text(23, 1, 16), "101      0:04.0 ");
}

TEST(SplitLines, LapNumberField) {
    struct Case {
        int lap;
        const char* interval;
        const char* lap_line;
        const char* running;
    };
    const Case cases[] = {
        {1, "  1   3   0:20.0 ", "  1       1:00.0 ", "  1     "},
        {10, " 10   3   0:20.0 ", " 10       1:00.0 ", " 10     "},
        {99, " 99   3   0:20.0 ", " 99       1:00.0 ", " 99     "},
        {100, "100   3   0:20.0 ", "100       1:00.0 ", "100     "},
        {1000, "1000  3   0:20.0 ", "1000      1:00.0 ", "1000    "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(splitIntervalLine(c.lap, 3, " 0:20.0"), c.interval) << c.lap;
        EXPECT_EQ(splitLapLine(c.lap, " 1:00.0"), c.lap_line) << c.lap;
        EXPECT_EQ(runningLapField(c.lap), c.running) << c.lap;
    }
}

}  // namespace
}  // namespace tvx::test
