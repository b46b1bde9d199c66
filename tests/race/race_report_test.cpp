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
#include "session/stint_report.h"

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

// Whether a report is the expected file tests/fixtures/race/NAME.txt; if not, it is left as
// NAME.actual.txt in the temporary folder to compare.
bool matchesFixture(const std::string& written, const std::string& name) {
    if (written == readFile(TVX_FIXTURES_DIR "/race/" + name + ".txt")) return true;
    std::ofstream(std::filesystem::temp_directory_path() / (name + ".actual.txt"), std::ios::binary)
        << written;
    ADD_FAILURE() << "the report differs from " << name << ".txt; see " << name
                  << ".actual.txt in the temporary folder";
    return false;
}

TEST(RaceReport, FullRaceMatchesTheExpectedFile) {
    Scenario s{rel(-60)};
    scriptFullRace(s);
    s.runMenu(raceActions());
    ASSERT_EQ(s.state.lapCount, (SessionState::Columns<int>{0, 24, 23, 23, 23, 23}));

    const std::string written = s.fileText("race1.txt");
    if (!matchesFixture(written, "full_race")) FAIL();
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

// A race with the team's rules and two stops: the report as before, then the rules, the
// racer's stints and each driver's totals, figured here from the laps of the script.
TEST(RaceReport, TheStintsOfARaceWithTheTeamsRules) {
    RaceScenario s;
    s.state.teamRules = threeDriverRules();
    play(s, threeDriverRace(), 2030);
    s.run(runRaceFormat);
    ReportText out;
    writeRaceReportText(out, s.state);
    const std::string written = out.bytes();
    EXPECT_TRUE(matchesFixture(written, "stints_race"));
    const std::vector<std::string> lines = reportLines(written);

    // The racer's 29 laps in the table, the pit laps marked as laps that do not count.
    const std::vector<StintLap> laps = threeDriverLaps();
    ASSERT_EQ(s.state.lapCount[3], static_cast<int>(laps.size()));
    for (std::size_t n = 0; n < laps.size(); ++n)
        EXPECT_EQ(s.state.history(3, static_cast<int>(n) + 1).back(), laps[n].counts ? ' ' : 'x');

    // Its statistics: 2011 s on the track; 27 laps count, 1659 s, 1:01.4 each.
    const auto driver =
        std::find(lines.begin(), lines.end(), "                          Driver =  Driver");
    ASSERT_NE(driver, lines.end());
    EXPECT_EQ(driver[1], "  Total track time = 33:31       Completed laps =  29 ");
    EXPECT_EQ(driver[2], "      Fast laptime =  1:00.5     Fast lap speed =   0.00 mph");
    EXPECT_EQ(driver[3], "      Slow laptime =  1:03.0     Slow lap speed =   0.00 mph");
    EXPECT_EQ(driver[4], "   Average laptime =  1:01.4  Average lap speed =   0.00 mph");

    // Stint 1: 10:00:00 to the pit-in at 10:40, 10 laps of 61.0 and 62.0; the stop 1:45.
    // Stint 2 from the pit-out at 12:25 to 25:30: 13:05, the pit lap and 12 laps of 60.5 and
    // 61.5; the stop 2:10. Stint 3 from 27:40 to the last crossing at 33:32: 5:52, the pit lap
    // and five laps, 312.0 s. Bob over the 12 minutes by 1:05, Cy short of the 6 by 0:08.
    const std::vector<std::string> stints(driver + 5, lines.end());
    EXPECT_EQ(stints, (std::vector<std::string>{
                          "",
                          "  Drivers            Ann, Bob, Cy",
                          "  Stint              longest 20:00, shortest none",
                          "  Shortest pit stop  2:00",
                          "  Compulsory stops   2",
                          "  Driving per driver at least 6:00, at most 12:00",
                          "  Pit lane closed    none after the start, none before the end",
                          "",
                          " Stint  Driver    Start       Length  Laps    Best  Average      Pit",
                          "     1  Ann       10:00:00     10:40    10  1:01.0   1:01.5   1:45.0<",
                          "     2  Bob       10:12:25     13:05    13  1:00.5   1:01.0   2:10.0",
                          "     3  Cy        10:27:40      5:52     6  1:02.0   1:02.4",
                          "  < a stop under the shortest pit stop",
                          "",
                          " Driver       Driving  Stints  Laps     Pace  Rules",
                          " Ann            10:40       1    10   1:01.5  within",
                          " Bob            13:05       1    13   1:01.0  over by 1:05",
                          " Cy              5:52       1     6   1:02.4  short by 0:08",
                      }));
}

// The three-driver race under stricter rules: stints of at most 12 minutes (Bob's 13:05 is over)
// and at least 6 (Cy's 5:52 ends at the flag, not at a stop), the pit lane closed for the first
// 11 minutes (Ann came in at 10:40). Each is said below the table, in the text and the HTML.
TEST(RaceReport, ARuleAStintBrokeIsSaidBelowTheTable) {
    RaceScenario s;
    s.state.teamRules = threeDriverRules();
    s.state.teamRules.longestStint = Minutes{12};
    s.state.teamRules.shortestStint = Minutes{6};
    s.state.teamRules.closedAtStart = Minutes{11};
    play(s, threeDriverRace(), 2030);
    s.run(runRaceFormat);
    ReportText out;
    writeRaceReportText(out, s.state);
    const std::vector<std::string> lines = reportLines(out.bytes());
    const auto legend = std::find(lines.begin(), lines.end(), kShortStopLegend);
    ASSERT_NE(legend, lines.end());
    EXPECT_EQ(std::vector<std::string>(legend + 1, legend + 4),
              (std::vector<std::string>{"  Stint 1 came in while the pit lane was closed",
                                        "  Stint 2 over the longest stint by 1:05.0", ""}));
    const std::string html = raceHtmlReport(s.ctx);
    EXPECT_NE(html.find("<ul class=\"broken\">\n"
                        "<li>Stint 1 came in while the pit lane was closed</li>\n"
                        "<li>Stint 2 over the longest stint by 1:05.0</li>\n</ul>"),
              std::string::npos);
}

// A rule broken by less than a second is not "by 0:00": the shortfall and the excess are
// rounded up to the second, the driving time down, so that the two make the rule's figure.
TEST(RaceReport, ARuleMissedByUnderASecondIsNotMissedByNothing) {
    LapStints s;
    s.rules.minDriving = Minutes{1};
    s.rules.maxDriving = Minutes{2};
    s.rules.drivers = {"A", "B"};
    s.drivers.push_back({{1, "A", Hundredths{5950}, 1, Hundredths{50}, false}, {}, std::nullopt});
    s.drivers.push_back({{2, "B", Hundredths{12030}, 1, {}, true}, Hundredths{30}, std::nullopt});
    const std::vector<DriverRow> rows = driverRows(s);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].driving, "0:59");
    EXPECT_EQ(rows[0].rules, "short by 0:01");
    EXPECT_EQ(rows[1].driving, "2:00");
    EXPECT_EQ(rows[1].rules, "over by 0:01");
}

// The stints as the reports give them, in the cases the three-driver race leaves out.
TEST(RaceReport, StintsWithoutNamesAndWithTheKartStillIn) {
    TeamRules longestOnly;
    longestOnly.longestStint = Minutes{20};
    using Rows = std::vector<std::vector<std::string>>;
    struct Case {
        const char* what;
        TeamRules rules;
        std::vector<Press> script;
        Rows stints;   // stint, driver, start, length, laps, best, average, pit, short
        Rows drivers;  // driver, driving, stints, laps, pace, rules
    };
    const Case cases[] = {
        // Laps of 60.0 and 61.0, in at 2:30 and out at 4:40 (no shortest stop to be under);
        // the pit lap of 2:58.0 and a lap of 61.0 after it, the stint ending with it at 6:01.
        {"no drivers named",
         longestOnly,
         {{0, F9},
          {1, F5},
          {59, F1},
          {61, F2},
          {119, F1},
          {122, F2},
          {150, F4},
          {280, F4},
          {300, F2},
          {361, F2},
          {370, F10}},
         {{"1", "", "10:00:00", "2:30", "2", "1:00.0", "1:00.5", "2:10.0", ""},
          {"2", "", "10:04:40", "1:21", "2", "1:01.0", "1:01.0", "", ""}},
         {}},
        // In at 2:30, F10 before the pit-out: the stint ends at its pit-in, the stop is open.
        {"still in the pits",
         threeDriverRules(),
         {{0, F9}, {1, F5}, {61, F2}, {64, F3}, {122, F2}, {150, F4}, {200, F10}},
         {{"1", "Ann", "10:00:00", "2:30", "2", "1:00.0", "1:00.5", "in pits", ""}},
         {{"Ann", "2:30", "1", "2", "1:00.5", "short by 3:30"},
          {"Bob", "0:00", "0", "0", "", "short by 6:00"},
          {"Cy", "0:00", "0", "0", "", "short by 6:00"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RaceScenario s;
        s.state.teamRules = c.rules;
        play(s, c.script, c.script.back().at + 5);
        s.run(runRaceFormat);
        const LapModel model = lapModel(s.state, raceLaps());
        ASSERT_TRUE(model.stints);
        Rows stints, drivers;
        for (const StintRow& r : stintRows(*model.stints))
            stints.push_back({r.stint, r.driver, r.start, r.length, r.laps, r.best, r.average,
                              r.pit, r.shortStop ? "short" : ""});
        for (const DriverRow& r : driverRows(*model.stints))
            drivers.push_back({r.driver, r.driving, r.stints, r.laps, r.pace, r.rules});
        EXPECT_EQ(stints, c.stints);
        EXPECT_EQ(drivers, c.drivers);
        // The other karts' laps have no stint.
        int others = 0;
        for (const SessionKart& k : model.karts) {
            for (const SessionLap& l : k.laps) {
                EXPECT_EQ(l.stint != 0, k.number == kOwnKart);
                if (k.number != kOwnKart) ++others;
            }
        }
        EXPECT_GT(others, 0);
    }
}

}  // namespace
}  // namespace tvx::test
