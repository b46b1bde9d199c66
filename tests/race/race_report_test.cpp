#include "race/race_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "race/race_screen.h"
#include "race/race_script.h"
#include "session/report.h"
#include "session/session_screen.h"

namespace tvx::test {
namespace {

MenuActions raceActions() {
    MenuActions a;
    a.screen(FormatId::Race) = runRaceFormat;
    a.report(FormatId::Race) = writeRaceReport;
    return a;
}

std::vector<std::string> reportLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t at = 0, end;
    while ((end = bytes.find("\r\n", at)) != std::string::npos) {
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    EXPECT_EQ(at, bytes.size()) << "the last line has no CR LF";
    return lines;
}

// A race of three karts from the menu: English units, a track of 0.8 miles, 20 laps with
// splits and the scroll, an F10, F7 and four more leader laps, F10 before the racer's lap 24.
void scriptFullRace(Scenario& s) {
    s.at(rel(-50)).answer("i");
    s.at(rel(-40)).press('7').answer("0.8");
    s.at(rel(-30)).press('1');
    s.at(rel(0)).press(F9);
    Hundredths leader = rel(5);
    s.at(leader).press(F5);
    auto round = [&](int n, bool racerAndFollower) {
        leader += Hundredths{6080 + 37 * (n % 7)};
        Hundredths racer = leader + Hundredths{150 + 13 * (n % 5)};
        Hundredths follower = racer + Hundredths{120 + 21 * (n % 4)};
        s.at(leader).press(F1);
        if (!racerAndFollower) return leader;
        s.at(racer).press(F2);
        s.at(follower).press(F3);
        return follower;
    };
    Hundredths last{};
    for (int n = 1; n <= 20; ++n) last = round(n, true);
    s.at(last + 1000_h).press(F10);
    s.at(last + 2000_h).press('1');
    s.at(last + 3000_h).press(F7);
    for (int n = 21; n <= 23; ++n) last = round(n, true);
    last = round(24, false);
    s.at(last + 500_h).press(F10);
    s.at(last + 1000_h).press('8').answer("race1.txt");
    s.at(last + 2000_h).press('8').answer("race2.txt");
}

TEST(RaceReport, FullRaceMatchesTheExpectedFile) {
    Scenario s{rel(-60)};
    scriptFullRace(s);
    s.runMenu(raceActions());
    ASSERT_EQ(s.state.lapCount, (SessionState::Columns<int>{0, 24, 23, 23, 23, 23}));

    const std::string written = s.fileText("race1.txt");
    const std::string expected = readFile(TVX_FIXTURES_DIR "/race/full_race.txt");
    if (written != expected) {
        std::ofstream(std::filesystem::temp_directory_path() / "full_race.actual.txt",
                      std::ios::binary)
            << written;
        FAIL() << "race1.txt differs from the expected file; see full_race.actual.txt in the "
                  "temporary folder";
    }
    EXPECT_EQ(s.fileText("race2.txt"), written);  // saving again gives the same file
    EXPECT_EQ(s.text(13, 1, 21), "  PRESS KEY TO SELECT");
}

TEST(RaceReport, RaceLeftBeforeAnyLapHasOnlyTheHeader) {
    RaceScenario s;
    s.at(rel(0)).press(F9).at(rel(1)).press(F5).at(rel(30)).press(F10);
    s.run(runRaceFormat);
    ReportText out;
    writeRaceReportText(out, s.state);
    EXPECT_EQ(reportLines(out.bytes()),
              (std::vector<std::string>{
                  "                           VELDO RACING Brelmond                             ",
                  "                TORVANEX  v1.0                                               ",
                  "", " Lap  Leader       Split     Lap  Driver        Split    Lap  Pursuit"}));
}

// As many laps as a 24-hour race has (short laps keep the test quick): every lap is recorded,
// scrolled, brought back by F7 and reported; entries from lap 100 on keep the number field, so
// the table keeps its five zones.
TEST(RaceReport, RaceOf1450LapsWithLapsFrom100On) {
    constexpr int kLaps = 1450;
    RaceScenario s;
    s.state.trackLength = 0.8;
    s.state.unitsSign = 1;
    allStartRace(s, kLaps, 1, 10);
    const double end = 1 + 10.0 * kLaps;
    s.at(rel(end + 4)).press(F10);
    s.run(runRaceFormat);
    ASSERT_EQ(s.state.lapCount[5], kLaps);
    EXPECT_EQ(s.state.history(1, 100), "100   0:10.0 ");
    EXPECT_EQ(s.state.history(3, 1000), "1000  0:10.0 ");
    EXPECT_EQ(s.state.history(5, kLaps), "1450  0:10.0 ");

    ReportText out;
    writeRaceReportText(out, s.state);
    const auto lines = reportLines(out.bytes());
    ASSERT_EQ(lines.size(), 4u + kLaps + 3 * 6u);
    for (int n : {100, 1000}) {
        const std::string lap = lapEntryText(n, " 0:10.0") + " ";
        EXPECT_EQ(lines[3 + n], lap + "      0:01.5  " + lap + "      0:01.7  " + lap);
    }
    EXPECT_EQ(lines[4 + kLaps + 1], "                          Driver =  Leader");
    EXPECT_EQ(lines[4 + kLaps + 2], "  Total track time = 241:40       Completed laps =  1450 ");
    EXPECT_EQ(lines[4 + kLaps + 5], "   Average laptime =  0:10.0  Average lap speed = 288.00 kph");

    // Back in with F7: the latest laps stand in the same columns as the first ones did.
    s.at(rel(end + 10)).press(F7).at(rel(end + 11)).wake();
    s.run(runRaceFormat);
    EXPECT_EQ(s.text(22, 1, 13), "1450  0:10.0 ");
    EXPECT_EQ(s.text(21, 32, 13), "1449  0:10.0 ");
    EXPECT_EQ(s.text(22, 64, 13), "1450  0:10.0 ");
    EXPECT_EQ(s.text(5, 1, 13), "1433  0:10.0 ");
}

TEST(RaceReport, FailedSaveChangesNothing) {
    struct Case {
        const char* name;   // as typed
        const char* shown;  // the message on row 11
    };
    const std::vector<Case> cases{
        {"", "  Not saved: (no name): no file name was given. Press any key."},
        {"nofolder/race.txt",
         "  Not saved: nofolder/race.txt: the folder does not exist. Press any key."},
        {"/dev/full", "  Not saved: /dev/full: No space left on device. Press any key."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaceScenario s;
        allStartRace(s, 3);
        s.at(rel(200)).press(F10);
        s.run(runRaceFormat);
        const SessionState before = s.state;
        auto unchanged = [&] {
            EXPECT_EQ(s.state.historyLine, before.historyLine);
            EXPECT_EQ(s.state.lapCount, before.lapCount);
            EXPECT_EQ(s.state.timerStart, before.timerStart);
            EXPECT_EQ(s.state.nextRow, before.nextRow);
            EXPECT_EQ(s.state.maxLapsPractice, before.maxLapsPractice);
        };

        // The message waits for a key.
        s.at(rel(210)).answer(c.name);
        s.run(writeRaceReport);
        EXPECT_EQ(s.row(11),
                  std::string(c.shown) + std::string(80 - std::string(c.shown).size(), ' '));
        unchanged();

        // A key returns to the redrawn menu.
        s.at(rel(220)).answer(c.name).press('x');
        s.runFromMenu(writeRaceReport);
        EXPECT_EQ(s.text(13, 1, 21), "  PRESS KEY TO SELECT");
        EXPECT_EQ(s.row(11), std::string(80, ' '));
        unchanged();
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(s.dir()), {}), 1)
            << "only the scratch file";

        // The race can be saved at once.
        s.at(rel(230)).answer("again.txt");
        s.run(writeRaceReport);
        ReportText report;
        writeRaceReportText(report, before);
        EXPECT_EQ(s.fileText("again.txt"), report.bytes());
    }
}

}  // namespace
}  // namespace tvx::test
