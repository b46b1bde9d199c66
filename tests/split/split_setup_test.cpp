#include "split/split_setup.h"

#include <gtest/gtest.h>

#include <string>

#include "core/characters.h"
#include "split/split_screen.h"
#include "support/scenario.h"

namespace tvx::test {
namespace {

TEST(SplitSetup, IntervalAnswersAreClampedThenRounded) {
    struct Case {
        double answer;
        int stored;
    };
    const Case cases[] = {{15, 9},  {1, 2},   {0, 2},   {-4, 2},  {2, 2},  {9, 9},
                          {3.5, 4}, {2.4, 2}, {8.6, 9}, {9.4, 9}, {1.6, 2}};
    for (const Case& c : cases) EXPECT_EQ(splitIntervalsFromAnswer(c.answer), c.stored) << c.answer;
}

TEST(SplitSetup, FirstVisitShowsTheMenuAndZeroIntervals) {
    Scenario s;
    s.run(runSplitSetup);
    EXPECT_EQ(s.screen(4, 22),
              "    Car One\n"
              "    Car Two\n"
              "  Car Three\n"
              "\n"
              "  Intervals   0\n"
              "\n\n\n\n"
              "  PRESS KEY TO SELECT\n"
              "  (1)  Car One Identifier\n"
              "  (2)  Car Two Identifier\n"
              "  (3)  Car Three Identifier\n"
              "  (4)\n"
              "  (5)\n"
              "  (6)  Number of intervals\n"
              "  (7)\n"
              "  (8)\n"
              "  (9)  CONTINUE");
    EXPECT_EQ(s.text(8, 1, 16), "  Intervals   0 ");
}

TEST(SplitSetup, ContinueWithoutIntervalsAsksFirst) {
    Scenario s;
    s.press('9');
    s.run(runSplitSetup);
    EXPECT_EQ(s.text(10, 1, 31), "  Minimum = 2      Maximum = 9 ");
    EXPECT_EQ(s.row(11).substr(0, 26), "  Number of intervals =?  ");

    Scenario t;
    t.press('9').answer("15");  // stored as 9; the screen is drawn again and waits for a key
    t.run(runSplitSetup);
    EXPECT_EQ(t.state.intervalsPerLap, 9);
    EXPECT_EQ(t.text(8, 1, 16), "  Intervals   9 ");
    EXPECT_EQ(t.row(10), std::string(80, ' '));

    Scenario u;
    u.press('9').answer("3.5").press('9').wake();  // the second 9 continues
    bool returned = false;
    u.run([&](Context& c) {
        runSplitSetup(c);
        returned = true;
    });
    EXPECT_TRUE(returned);
    EXPECT_EQ(u.state.intervalsPerLap, 4);
}

TEST(SplitSetup, IdentifiersAreShownAsTypedAndCutOnTheTimingScreen) {
    Scenario s;
    s.press('1').answer("Speedster99").press('2').answer("").press('3').answer("Kim");
    s.run(runSplitSetup);
    EXPECT_EQ(s.text(4, 1, 24), "    Car One  Speedster99");
    EXPECT_EQ(s.row(5).substr(0, 14), "    Car Two   ");
    EXPECT_EQ(s.text(6, 1, 16), "  Car Three  Kim");

    Scenario t;
    t.state.intervalsPerLap = 2;
    t.press('1').answer("Speedster99").press('9').wake();
    t.run(runSplitFormat);
    EXPECT_EQ(t.state.carName[1], "Speedste");
    EXPECT_EQ(t.text(4, 1, 17), " Lap Int Speedste");
    EXPECT_EQ(t.con.keyLabel(1), "Speedste");
    t.run(runSplitSetup);  // a later visit shows the cut name
    EXPECT_EQ(t.text(4, 1, 21), "    Car One  Speedste");
    EXPECT_EQ(t.text(8, 1, 16), "  Intervals   2 ");
}

// A 200-character identifier is kept whole; the set-up screen shows what fits on its row, and
// the rows below stay as they are.
TEST(SplitSetup, ALongIdentifierShowsWhatFitsOnItsRow) {
    std::string longest;
    for (int i = 0; i < 100; ++i) longest += "Ωd";
    Scenario quiet;
    quiet.run(runSplitSetup);
    Scenario s;
    s.press('3').answer(longest);
    s.run(runSplitSetup);
    EXPECT_EQ(s.state.carName[3], longest);
    EXPECT_EQ(s.row(6), "  Car Three  " + firstCharacters(longest, 67));
    EXPECT_EQ(s.screen(7, 25), quiet.screen(7, 25));
    EXPECT_EQ(s.screen(1, 5), quiet.screen(1, 5));
}

TEST(SplitSetup, PromptsSitOnRowTen) {
    struct Case {
        char key;
        const char* prompt;
    };
    const Case cases[] = {{'1', "  Car One Identifier =? "},
                          {'2', "  Car Two Identifier =? "},
                          {'3', "  Car Three Identifier =? "}};
    for (const Case& c : cases) {
        Scenario s;
        s.press(c.key);
        s.run(runSplitSetup);
        std::string prompt = c.prompt;
        EXPECT_EQ(s.text(10, 1, static_cast<int>(prompt.size())), prompt) << c.key;
        EXPECT_EQ(s.con.cursorRow(), 10);
        EXPECT_EQ(s.con.cursorColumn(), static_cast<int>(prompt.size()) + 1);
    }
}

TEST(SplitSetup, EscapeReturnsToTheMenuWithoutASessionKeepingWhatWasTyped) {
    Scenario s;
    // A split session timed earlier in the run.
    s.state.intervalsPerLap = 2;
    s.state.splitLineCount[1] = 3;
    s.state.lapCount[1] = 2;
    s.state.setHistory(1, 3, splitLapLine(1, "0:40.0"));
    s.state.greenFlagTime = secs(35000);
    const SessionState before = s.state;
    s.press('1').answer("Ann").press('6').answer("4").press(ESC).wake();
    bool returned = false;
    s.run([&](Context& c) {
        runSplitFormat(c);
        returned = true;
    });
    EXPECT_TRUE(returned);
    EXPECT_EQ(s.state.carName[1], "Ann");
    EXPECT_EQ(s.state.intervalsPerLap, 4);
    EXPECT_EQ(s.state.historyLine, before.historyLine);
    EXPECT_EQ(s.state.splitLineCount, before.splitLineCount);
    EXPECT_EQ(s.state.lapCount, before.lapCount);
    EXPECT_EQ(s.state.greenFlagTime, before.greenFlagTime);
    EXPECT_EQ(s.text(13, 1, 21), "  PRESS KEY TO SELECT");
}

TEST(SplitSetup, OtherKeysChangeNothing) {
    Scenario quiet;
    quiet.run(runSplitSetup);
    Scenario s;
    for (char k : {'4', '5', '7', '8', '0', 'x'}) s.press(k);
    s.press(F1).press(F10).press(ESC).press(ENTER);
    s.run(runSplitSetup);
    EXPECT_EQ(s.screen(), quiet.screen());
    EXPECT_EQ(s.state.intervalsPerLap, 0);
    EXPECT_EQ(s.state.carName[1], "");
}

}  // namespace
}  // namespace tvx::test
