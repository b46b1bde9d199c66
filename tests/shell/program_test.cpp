// The whole program, from start-up through several formats, on the scripted terminal.
#include "shell/program.h"

#include <gtest/gtest.h>

#include "core/characters.h"
#include "session/report.h"
#include "support/scenario.h"

namespace tvx::test {
namespace {

// Units, then a race of two laps of each kart, left on its screen.
void raceOfTwoLaps(Scenario& s) {
    s.answer("i").press('1');
    s.at(secs(36010)).press(F9).at(secs(36011)).press(F5);
    for (int lap = 1; lap <= 2; ++lap) {
        double t = 36011 + 61.5 * lap;
        s.at(secs(t)).press(F1).at(secs(t + 1.5)).press(F2).at(secs(t + 3.2)).press(F3);
    }
}

TEST(Program, PracticeReportAfterARaceRunsOverTheRaceTables) {
    Scenario s{secs(36000)};
    raceOfTwoLaps(s);
    s.at(secs(36200)).press(F10);
    // Format 2 entered and left without starting a session, then saved.
    s.at(secs(36210)).press('2').at(secs(36211)).press('9').at(secs(36212)).press(F10);
    s.at(secs(36220)).press('8').answer("after-race.txt");
    s.runMenu(programActions());
    EXPECT_EQ(s.state.modeTag, "pract");
    std::string report = s.fileText("after-race.txt");
    // The race's five columns stand in the five zones, under the practice headings.
    EXPECT_NE(
        report.find("Lap           Lap           Lap           Lap           Lap \r\n"
                    "  1   1:01.5        0:01.5    1   1:03.0        0:01.7    1   1:04.7  \r\n"),
        std::string::npos)
        << report;
    EXPECT_NE(report.find("Completed laps =  2 "), std::string::npos);
    EXPECT_EQ(s.text(13, 1, 21), "  PRESS KEY TO SELECT");
}

TEST(Program, KeysTypedDuringASessionNeverReachTheMenu) {
    Scenario s{secs(36000)};
    s.answer("m").press('2').at(secs(36001)).press('9');
    s.at(secs(36002)).press(F9).at(secs(36003)).press(F1);
    // A "3" typed by mistake would open the split set-up, whose session start wipes these laps.
    s.at(secs(36004)).press('3').press('1').press(ESC);
    s.at(secs(36065)).press(F1).at(secs(36070)).press(F10);
    s.runMenu(programActions());
    EXPECT_EQ(s.state.modeTag, "pract");
    EXPECT_EQ(s.state.lapCount[1], 1);
    EXPECT_EQ(s.state.history(1, 1), "  1   1:02.0 ");
    EXPECT_EQ(s.text(13, 1, 21), "  PRESS KEY TO SELECT");
    EXPECT_EQ(s.row(10), std::string(80, ' '));  // no quit question either
}

TEST(Program, ASplitSessionAfterARaceStartsEmpty) {
    Scenario s{secs(36000)};
    s.answer("m").press('1');
    s.at(secs(36010)).press(F9).at(secs(36011)).press(F5);
    s.at(secs(36072))
        .press(F1)
        .at(secs(36073))
        .press(F2)
        .at(secs(36074))
        .press(F3)
        .at(secs(36080))
        .press(F10);
    s.at(secs(36090)).press('3').press('6').answer("2").press('9');
    s.at(secs(36100)).press(F10).at(secs(36110)).press('8').answer("split.txt");
    s.runMenu(programActions());
    std::string report = s.fileText("split.txt");
    EXPECT_EQ(report.find(":0"), report.find("Time:") + 7) << report;  // no lap line at all
    EXPECT_NE(report.find("Remaining analysis unavailable yet.  Stay tuned.\r\n"),
              std::string::npos);
    EXPECT_EQ(s.state.maxLapsSplit, 0);
}

TEST(Program, ASuccessfulSaveSaysWhereAndHowManyLapsOnTheMenu) {
    Scenario s{secs(36000)};
    raceOfTwoLaps(s);
    s.at(secs(36200)).press(F10).at(secs(36210)).press('8').answer("race.txt");
    s.runMenu(programActions());
    const std::string full = (s.dir() / "race.txt").lexically_normal().string();
    EXPECT_EQ(s.row(11), fittedTo("  Saved 6 laps in " + full + ".", 80));
    // The rest is the menu as ever.
    Scenario plain{secs(36000)};
    plain.answer("i");
    plain.runMenu(programActions());
    for (int row = 1; row <= 25; ++row) {
        if (row != 11) {
            EXPECT_EQ(s.row(row), plain.row(row)) << row;
        }
    }
    EXPECT_EQ(s.con.cursorRow(), plain.con.cursorRow());
    // The next screen drawn leaves it behind.
    s.press('7').answer("0.5");
    s.run([](Context& ctx) { runMenuLoop(ctx, programActions()); });
    EXPECT_EQ(s.row(11), std::string(80, ' '));
}

TEST(SavedRow, ALongPathIsShortenedInItsMiddleToFitTheRow) {
    const std::string path = "/home/operator/" + std::string(80, 'x') + "/race-day/final.txt";
    const std::string row = savedRow(path, 1);
    EXPECT_EQ(characterCount(row), 79);
    EXPECT_TRUE(row.starts_with("  Saved 1 lap in /home/operator/"));
    EXPECT_TRUE(row.ends_with("/race-day/final.txt."));
}

}  // namespace
}  // namespace tvx::test
