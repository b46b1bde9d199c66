#include "practice/practice_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "practice/car_identifiers.h"
#include "practice_script.h"
#include "session/session_screen.h"

namespace tvx::test {
namespace {

using Press = std::pair<double, KeyText>;

// Presses of several karts, put in the order of their readings.
void script(Scenario& s, std::vector<Press> presses) {
    std::stable_sort(presses.begin(), presses.end(),
                     [](const Press& a, const Press& b) { return a.first < b.first; });
    for (const auto& [t, key] : presses) s.at(rel(t)).press(key);
}

std::string statusRow(const std::string& elapsed, const std::string& remaining,
                      const std::string& laps) {
    return Row{}.put(1, kStatusLine).put(18, elapsed).put(44, remaining).put(71, laps).text;
}

TEST(PracticeScreen, KartsMarkedInAnyOrderAndPassing) {
    Scenario s;
    s.press('9');
    script(s, {{1, F1},  // Waiting: F1 is not trapped
               {2, F9},
               {5.50, F3},
               {6.20, F1},
               {7.00, F5},  // first marks
               {35.55, F3},
               {42.00, F5},
               {46.30, F1},
               {65.60, F3},
               {70, F9},
               {70.5, F7},  // Timing: not trapped
               {77.00, F5},
               {86.40, F1},
               {95.65, F3}});
    s.at(rel(96.5)).wake();
    s.run(runPracticeFormat);

    const SessionState& st = s.state;
    EXPECT_EQ(st.greenFlagTime, rel(2));
    EXPECT_EQ(s.keys().buffered(), 3u);
    EXPECT_EQ((std::vector<int>(st.lapCount.begin() + 1, st.lapCount.end())),
              (std::vector<int>{2, 0, 3, 0, 2}));
    EXPECT_EQ(st.history(1, 2), "  2   0:40.1 ");
    EXPECT_EQ(st.history(3, 3), "  3   0:30.0 ");
    EXPECT_EQ(st.history(5, 1), "  1   0:35.0 ");
    EXPECT_EQ(st.firstLapStart, rel(6.20));

    EXPECT_EQ(s.row(5),
              Row{}.put(1, "  1   0:40.1").put(32, "  1   0:30.0").put(64, "  1   0:35.0").text);
    EXPECT_EQ(s.row(6),
              Row{}.put(1, "  2   0:40.1").put(32, "  2   0:30.0").put(64, "  2   0:35.0").text);
    // Running timers as last redrawn at 96.01, on each kart's next row.
    EXPECT_EQ(s.row(7), Row{}.put(6, " 0:09.0").put(32, "  3   0:30.0").put(69, " 0:19.0").text);
    EXPECT_EQ(s.row(8), Row{}.put(37, " 0:00.0").text);
    for (int r = 9; r <= 23; ++r) EXPECT_EQ(s.row(r), std::string(80, ' ')) << r;
    // Kart 1: (86.40 - 6.20) / 2 = 40.1 s a lap, 2615.6 s left: 65 laps and the last one.
    EXPECT_EQ(s.row(24), statusRow(" 1:34", "43:26", "66"));
}

TEST(PracticeScreen, FirstMarkRecordsNothingAndItsTimerShowsWithinASecond) {
    struct Case {
        double wake;
        const char* timer;
        const char* elapsed;
    };
    for (const Case& c : {Case{10.30, " 0:00.0", " 0:08"}, Case{12.00, " 0:00.0", " 0:09"},
                          Case{12.01, " 0:01.0", " 0:10"}, Case{15.50, " 0:04.0", " 0:13"}}) {
        Scenario s;
        s.press('9').at(rel(2)).press(F9).at(rel(10.30)).press(F2).at(rel(c.wake)).wake();
        s.run(runPracticeFormat);
        EXPECT_EQ(s.state.lapCount[2], 0) << c.wake;
        EXPECT_EQ(s.state.history(2, 1), "") << c.wake;
        EXPECT_EQ(s.state.timerStart[2], rel(10.30)) << c.wake;
        EXPECT_EQ(s.row(5), Row{}.put(21, c.timer).text) << c.wake;
        EXPECT_EQ(s.text(24, 18, 5), c.elapsed) << c.wake;
    }
}

TEST(PracticeScreen, APressOnATickReadingComesAfterThatTicksRedraw) {
    // Kart 1's timer is due at 12.01; the lap marked at that very reading is entered after the
    // redraw, so the new row stays empty until the next second, as in a loop that never waits.
    for (double wake : {12.01, 13.00, 13.01}) {
        Scenario s;
        s.press('9').at(rel(1)).press(F9).at(rel(2.50)).press(F1).at(rel(12.01)).press(F1);
        s.at(rel(wake)).wake();
        s.run(runPracticeFormat);
        EXPECT_EQ(s.text(5, 1, 12), "  1   0:09.5") << wake;
        EXPECT_EQ(s.text(6, 6, 7), wake < 13.01 ? "       " : " 0:01.0") << wake;
    }
}

// Kart 3 completes 20 laps, the last two within one second; karts 1 and 5 have a few laps.
void scrollScript(Scenario& s) {
    std::vector<Press> p{{1, F9}, {2, F1}, {3, F5}, {4.50, F3}, {20, F1}, {30, F5}, {40, F1}};
    for (int lap = 1; lap <= 19; ++lap) p.push_back({4.50 + 10 * lap, F3});
    p.push_back({194.90, F3});
    s.press('9');
    script(s, p);
}

// The rows 5 to 23 with kart 3's column and the running timers of karts 1 and 5 masked.
std::vector<std::string> otherColumns(const Scenario& s) {
    std::vector<std::string> rows;
    for (int r = 5; r <= 23; ++r) {
        std::string row = s.row(r);
        row.replace(31, 13, 13, '#');
        for (int k : {1, 5}) {
            if (r == s.state.nextRow[k]) row.replace(s.state.slotColumn[k] - 1, 7, 7, '#');
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(PracticeScreen, OneColumnScrollsAfterLapNineteenAndLeavesTheOthersAlone) {
    Scenario before;  // just after lap 20, which overwrote lap 19 on row 23
    scrollScript(before);
    before.run(runPracticeFormat);
    for (int r = 5; r <= 22; ++r) {
        EXPECT_EQ(before.text(r, 32, 13), lapEntryText(r - 4, " 0:10.0").substr(0, 12) + " ") << r;
    }
    EXPECT_EQ(before.text(23, 32, 13), " 20   0:00.4 ");
    EXPECT_EQ(before.state.nextRow[3], 24);
    EXPECT_EQ(before.text(5, 1, 13), "  1   0:18.0 ");

    Scenario after;  // the scroll at 195.01
    scrollScript(after);
    after.at(rel(195.50)).wake();
    after.run(runPracticeFormat);
    for (int r = 5; r <= 22; ++r)
        EXPECT_EQ(after.text(r, 32, 13), after.state.history(3, r - 2)) << r;
    EXPECT_EQ(after.text(22, 32, 13), " 20   0:00.4 ");
    EXPECT_EQ(after.text(21, 32, 13), " 19   0:10.0 ");
    EXPECT_EQ(after.text(23, 32, 13), "      0:00.0 ");
    EXPECT_EQ(after.state.nextRow[3], 23);
    EXPECT_EQ(otherColumns(after), otherColumns(before));

    Scenario later;  // lap 21 goes on row 23 and scrolls by one
    scrollScript(later);
    later.at(rel(204.90)).press(F3).at(rel(206)).wake();
    later.run(runPracticeFormat);
    for (int r = 5; r <= 22; ++r)
        EXPECT_EQ(later.text(r, 32, 13), later.state.history(3, r - 1)) << r;
    EXPECT_EQ(later.text(22, 32, 13), " 21   0:10.0 ");
    EXPECT_EQ(later.text(23, 32, 13), "      0:00.0 ");
    EXPECT_EQ(otherColumns(later), otherColumns(before));
}

TEST(PracticeScreen, LapNumbersFromOneHundredKeepTheirField) {
    Scenario s;
    s.press('9').at(rel(1)).press(F9);
    for (int i = 0; i <= 100; ++i) s.at(rel(2 + 10 * i)).press(F4);
    s.at(rel(1003.5)).wake();
    s.run(runPracticeFormat);
    EXPECT_EQ(s.state.history(4, 100), "100   0:10.0 ");
    EXPECT_EQ(s.text(22, 48, 13), "100   0:10.0 ");
    EXPECT_EQ(s.text(21, 48, 13), " 99   0:10.0 ");
    EXPECT_EQ(s.text(23, 48, 13), "      0:01.0 ");
}

TEST(PracticeScreen, ContinueAfterQuitWithAChangedIdentifier) {
    Scenario s;
    s.press('1').answer("Ann").press('2').answer("Bob").press('9');
    script(s, {{1, F9}, {2, F1}, {3, F2}, {32.0, F1}, {43.0, F2}, {62.3, F1}, {70, F10}});
    s.runFromMenu(runPracticeFormat);
    EXPECT_EQ(s.state.exitRequested, 1);
    EXPECT_EQ(s.state.maxLapsPractice, 2);
    EXPECT_EQ(s.row(25), std::string(80, ' '));
    EXPECT_EQ(s.row(13), "  PRESS KEY TO SELECT" + std::string(59, ' '));  // the menu again

    // Back through the identifier screen, kart 2 renamed, F7 at 120; kart 1 next at 130.5.
    s.at(rel(100)).press('2').answer("Zed").press('9');
    s.at(rel(120)).press(F7).at(rel(130.5)).press(F1).at(rel(140.5)).wake();
    s.run(runPracticeFormat);

    EXPECT_EQ(s.text(4, 17, 8), "Lap Zed ");
    EXPECT_EQ(s.text(25, 9, 8), "2Zed    ");
    EXPECT_EQ(s.text(25, 49, 8), "7       ");  // Timing: F7 and F9 unlabelled
    EXPECT_EQ(s.state.greenFlagTime, rel(1));
    EXPECT_EQ(s.row(5), Row{}.put(1, "  1   0:30.0 ").put(16, "  1   0:40.0 ").text);
    // Kart 1's third lap includes the time away; kart 2's timer runs from 43.0.
    EXPECT_EQ(s.row(6), Row{}.put(1, "  2   0:30.3 ").put(21, " 1:37.0").text);
    EXPECT_EQ(s.row(7), Row{}.put(1, "  3").put(6, " 1:08.2").text);
    EXPECT_EQ(s.row(8), Row{}.put(6, " 0:09.0").text);
    // Elapsed from the F9 of the session; kart 1: (130.5 - 2) / 3 = 42.83 s a lap.
    EXPECT_EQ(s.row(24), statusRow(" 2:19", "42:41", "61"));
}

TEST(PracticeScreen, StartAfterAnEarlierSessionWipesEveryKart) {
    Scenario s;
    s.press('9').at(rel(1)).press(F9);
    for (int k = 1; k <= 5; ++k) marks(s, keys::F(k), {2.0 + k, 40.0 + k});
    s.at(rel(50)).press(F10);
    s.run(runPracticeFormat);

    // Waiting again: the timers of the earlier session run over empty columns.
    s.at(rel(60)).press('9').at(rel(65.5)).wake();
    s.run(runPracticeFormat);
    EXPECT_EQ(s.row(5), std::string(80, ' '));
    EXPECT_EQ(s.text(6, 6, 7), " 0:24.0");
    EXPECT_EQ(s.text(6, 69, 7), " 0:20.0");
    EXPECT_EQ(s.text(24, 18, 5), " 1:04");

    s.at(rel(70)).press('9').at(rel(71)).press(F9).at(rel(75.5)).wake();
    s.run(runPracticeFormat);
    for (int k = 1; k <= 5; ++k) {
        EXPECT_EQ(s.state.lapCount[k], 0) << k;
        EXPECT_EQ(s.state.timerStart[k], 0_h) << k;
        EXPECT_EQ(s.state.nextRow[k], 5) << k;
        EXPECT_EQ(s.state.history(k, 1), "") << k;
    }
    for (int r = 5; r <= 23; ++r) EXPECT_EQ(s.row(r), std::string(80, ' ')) << r;
    EXPECT_EQ(s.row(24), statusRow(" 0:04", "44:56", ""));
}

TEST(PracticeScreen, ContinueWithNoSessionEverStartedDoesNothing) {
    Scenario s;
    s.press('9').at(rel(1)).press(F7);
    marks(s, F1, {2, 12.5});
    s.at(rel(20)).wake();
    s.run(runPracticeFormat);
    EXPECT_EQ(s.state.clockRunning, 0);
    EXPECT_EQ(s.state.lapCount[1], 0);
    EXPECT_EQ(s.state.timerStart[1], Hundredths{});
    EXPECT_EQ(s.screen(5, 23), std::string(18, '\n'));
    EXPECT_EQ(s.con.keyLabel(7), "");
    EXPECT_EQ(s.keys().state(7), TrapState::Disabled);
}

TEST(PracticeScreen, SessionLengthZeroShowsOnlyTheElapsedTime) {
    Scenario s;
    s.state.raceLength = Hundredths{};
    s.press('9');
    marks(s, F9, {1});
    marks(s, F1, {2, 62, 122});
    s.at(rel(130.5)).wake();
    s.run(runPracticeFormat);
    EXPECT_EQ(s.state.lapCount[1], 2);
    EXPECT_EQ(s.row(24), statusRow(" 2:09", "", ""));
}

TEST(PracticeScreen, OnlyKartOneMovesTheLapsRemaining) {
    Scenario s;
    s.press('9');
    script(s, {{1, F9}, {2, F1}, {3, F2}, {62, F1}, {70, F2}, {80, F3}, {85, F3}});
    s.run(runPracticeFormat);
    // (2701 - 62) / 60 = 43.98: 43 laps and the last one.
    EXPECT_EQ(s.text(24, 71, 6), "44    ");
}

TEST(PracticeScreen, KartOneTwiceInOneTickLeavesTheLapsRemaining) {
    Scenario s;
    SessionState& st = s.state;
    st.raceEndTime = rel(2700);
    st.timerStart[1] = st.firstLapStart = rel(0);  // marked once, at this very reading
    s.con.writeAt(24, 71, "44");
    s.run([](Context& ctx) { markPracticeCar(ctx, 1); });
    EXPECT_EQ(st.lapCount[1], 1);
    EXPECT_EQ(st.history(1, 1), "  1   0:00.0 ");
    EXPECT_EQ(s.text(24, 71, 2), "44");
}

}  // namespace
}  // namespace tvx::test
