#include <gtest/gtest.h>

#include "core/time_text.h"
#include "race/race_report.h"
#include "race/race_screen.h"
#include "race/race_script.h"

namespace tvx::test {
namespace {

// A race with the team's rules: three drivers, 38-minute stints, stops of at least 2 minutes,
// seven compulsory stops, in 3 hours. The own kart (F2) comes in at 34:00, Cy's digit is typed
// at 34:30 and it goes out at 36:05.
TeamRules rules() {
    TeamRules r;
    r.drivers = {"Ann", "Bob", "Cy"};
    r.longestStint = Minutes{38};
    r.shortestStop = Minutes{2};
    r.compulsoryStops = 7;
    return r;
}

const std::vector<Press> kStop = {
    {0, F9}, {1, F5}, {34 * 60, F4}, {34 * 60 + 30, KeyText(1, '3')}, {36 * 60 + 5, F4}};

struct StintRace : RaceScenario {
    explicit StintRace(double end, const std::vector<Press>& script = kStop) {
        state.raceMinutes = 180;
        state.raceLength = Minutes{180};
        state.teamRules = rules();
        play(*this, script, end);
        run(runRaceFormat);
    }
};

TEST(RaceStints, ThePanelBesideTheBannerThroughAStop) {
    struct Case {
        double at;
        const char* row1;  // columns 1-25
        const char* row2;
        const char* warning;  // right-aligned at the end of row 2
        const char* pitLabel;
    };
    const Case cases[] = {
        // The panel as the once-a-second refresh drew it, the second before the reading.
        // 166 minutes of driving in 8 stints: 20:45.
        {10.5, "Ann       0:10/38:00     ", "STOPS 0/7  FIT 20:45     ", "", "PitIn"},
        {33 * 60 + 0.5, "Ann      33:00/38:00     ", "STOPS 0/7  FIT 20:45     ",
         "STINT LIMIT IN 5:00", "PitIn"},
        {33 * 60 + 40.5, "Ann      33:40/38:00     ", "STOPS 0/7  FIT 20:45     ",
         "STINT LIMIT IN 4:20", "PitIn"},
        // In at 34:00: out at 36:00 at the earliest, 180 - 36 - 6 x 2 = 132 minutes for the 7
        // stints left, 18:51 each.
        {34 * 60 + 10.5, "PIT  0:10/2:00 >Bob      ", "STOPS 1/7  FIT 18:51     ",
         "PIT UNDER THE SHORTEST STOP", "PitOut"},
        {34 * 60 + 40.5, "PIT  0:40/2:00 >Cy       ", "STOPS 1/7  FIT 18:51     ",
         "PIT UNDER THE SHORTEST STOP", "PitOut"},
        // Out at 36:05: 131:55 for 7 stints, 18:50.
        {36 * 60 + 10.5, "Cy        0:05/38:00     ", "STOPS 1/7  FIT 18:50     ", "", "PitIn"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        StintRace s(c.at);
        EXPECT_EQ(s.text(1, 1, 25), c.row1);
        EXPECT_EQ(s.text(2, 1, 25), c.row2);
        const std::string w = c.warning;
        EXPECT_EQ(s.text(2, 81 - static_cast<int>(w.size()), static_cast<int>(w.size())), w);
        EXPECT_EQ(s.reverseAt(2, 80), !w.empty());
        EXPECT_EQ(s.con.keyLabel(4), c.pitLabel);
        // The banner stands as it was.
        EXPECT_EQ(s.text(1, 27, 24), "Software by VELDO RACING");
    }
}

TEST(RaceStints, TheStopIsInTheRecordAndUndoTakesItBack) {
    StintRace s(36 * 60 + 10);
    ASSERT_EQ(s.state.record.stops.size(), 1U);
    EXPECT_EQ(s.state.record.stops[0].in, rel(34 * 60));
    EXPECT_EQ(s.state.record.stops[0].out, rel(36 * 60 + 5));
    EXPECT_EQ(s.state.record.stops[0].driverOut, 3);
    // One bell as the stint warning began, one as the short stop's did.
    EXPECT_EQ(s.term.bells().size(), 2U);

    std::vector<Press> undone = kStop;
    undone.push_back({36 * 60 + 20, F6});
    StintRace u(36 * 60 + 30, undone);
    ASSERT_EQ(u.state.record.stops.size(), 1U);
    EXPECT_EQ(u.state.record.stops[0].out, Hundredths{});
    EXPECT_EQ(u.con.keyLabel(4), "PitOut");
    EXPECT_EQ(u.text(1, 1, 4), "PIT ");

    // F8 R makes the pit-out again, with the driver it had; a second F6 then takes back the
    // pit-in too, and the kart is on the track in Ann's stint.
    std::vector<Press> redone = undone;
    redone.push_back({36 * 60 + 30, F8});
    redone.push_back({36 * 60 + 31, KeyText(1, 'R')});
    StintRace r(36 * 60 + 40, redone);
    ASSERT_EQ(r.state.record.stops.size(), 1U);
    EXPECT_EQ(r.state.record.stops[0].out, rel(36 * 60 + 5));
    EXPECT_EQ(r.state.record.stops[0].driverOut, 3);
    EXPECT_EQ(r.con.keyLabel(4), "PitIn");
    EXPECT_EQ(r.text(1, 1, 3), "Cy ");

    std::vector<Press> both = undone;
    both.push_back({36 * 60 + 25, F6});
    StintRace b(36 * 60 + 40, both);
    EXPECT_TRUE(b.state.record.stops.empty());
    EXPECT_EQ(b.con.keyLabel(4), "PitIn");
    EXPECT_EQ(b.text(1, 1, 4), "Ann ");
}

// The 45-minute race's time is up at 45:00; the leader takes the flag at 45:20 and the own kart
// at 45:30, then crosses once more on its slow lap at 47:30. From its flag on, Ann's stint and
// total stand at 45:30, no warning shows and no stop is due, on the screen and in the report.
TEST(RaceStints, TheChequeredFlagEndsTheLastStint) {
    const std::vector<Press> script = {{0, F9},
                                       {1, F5},
                                       {44 * 60 + 50, F1},
                                       {44 * 60 + 55, F2},
                                       {45 * 60 + 20, F1},
                                       {45 * 60 + 30, F2},
                                       {47 * 60 + 30, F2}};
    const auto race = [&](double end) {
        auto s = std::make_unique<RaceScenario>();
        s->state.teamRules = rules();
        play(*s, script, end);
        s->run(runRaceFormat);
        return s;
    };
    const auto before = race(45 * 60 + 25.5);
    EXPECT_EQ(before->text(1, 1, 25), "Ann      45:25/38:00     ");
    EXPECT_EQ(before->text(2, 61, 20), "STINT OVER ITS LIMIT");
    // The time is up: no stop is due on the last lap.
    EXPECT_EQ(before->text(1, 52, 29), std::string(29, ' '));
    for (const double at : {45 * 60 + 30.5, 48 * 60 + 0.5}) {
        SCOPED_TRACE(at);
        const auto s = race(at);
        EXPECT_EQ(s->text(1, 1, 25), "Ann      45:30/38:00     ");
        const std::string flag = "CHEQUERED FLAG " + clockTextOf(rel(45 * 60 + 30));
        EXPECT_EQ(s->text(1, 81 - static_cast<int>(flag.size()), static_cast<int>(flag.size())),
                  flag);
        EXPECT_EQ(s->text(2, 42, 39), std::string(39, ' '));
        EXPECT_FALSE(s->reverseAt(2, 80));
        EXPECT_EQ(s->term.bells().size(), before->term.bells().size());
        const LapModel model = lapModel(s->state, raceLaps());
        ASSERT_TRUE(model.stints);
        ASSERT_EQ(model.stints->stints.size(), 1U);
        EXPECT_EQ(model.stints->stints[0].stint.length(), Minutes{45} + Seconds{30});
        EXPECT_EQ(model.stints->drivers[0].total.driving, Minutes{45} + Seconds{30});
        // Its laps up to the flag; the slow lap after it is in no stint.
        const SessionKart* own = model.kart(kOwnKart);
        ASSERT_TRUE(own);
        const int laps = at > 47 * 60 + 30 ? 3 : 2;
        ASSERT_EQ(static_cast<int>(own->laps.size()), laps);
        EXPECT_EQ(own->laps.back().stint, laps == 3 ? 0 : 1);
        EXPECT_EQ(model.stints->stints[0].laps->count, 2);
        EXPECT_EQ(model.stints->drivers[0].laps->count, 2);
    }
}

// The flag shows as the own kart crosses, not at the next once-a-second refresh: here the
// leader's crossing a moment before took that second's refresh.
TEST(RaceStints, TheFlagShowsAtTheCrossingThatTakesIt) {
    RaceScenario s;
    s.state.teamRules = rules();
    play(s, {{0, F9}, {1, F5}, {44 * 60 + 50, F1}, {45 * 60 + 29.2, F1}, {45 * 60 + 29.7, F2}},
         45 * 60 + 29.8);
    s.run(runRaceFormat);
    const std::string flag = "CHEQUERED FLAG " + clockTextOf(rel(45 * 60 + 29.7));
    EXPECT_EQ(s.text(1, 81 - static_cast<int>(flag.size()), static_cast<int>(flag.size())), flag);
}

TEST(RaceStints, WithoutRulesTheRaceScreenIsAsBefore) {
    RaceScenario s;
    play(s, {{0, F9}, {1, F5}, {30, F4}}, 40);
    s.run(runRaceFormat);
    EXPECT_EQ(s.text(1, 1, 26), std::string(26, ' '));
    EXPECT_EQ(s.con.keyLabel(4), "");
    EXPECT_TRUE(s.state.record.stops.empty());
}

}  // namespace
}  // namespace tvx::test

namespace tvx::test {
namespace {

// The own kart's lap that holds the stop (in at 2:30, out at 4:40) is a pit lap: in the lap
// count and on the screen marked as a lap that does not count; the laps either side count.
TEST(RaceStints, TheLapThatHoldsAStopIsAPitLap) {
    RaceScenario s;
    s.state.teamRules = rules();
    play(s, {{0, F9}, {1, F5}, {61, F2}, {122, F2}, {150, F4}, {280, F4}, {300, F2}, {361, F2}},
         365);
    s.run(runRaceFormat);
    const auto& own = s.state.record.karts[2];
    ASSERT_EQ(own.size(), 5U);
    EXPECT_FALSE(own[2].notCounting);
    EXPECT_TRUE(own[3].notCounting);
    EXPECT_FALSE(own[4].notCounting);
    EXPECT_EQ(s.state.lapCount[3], 4);
    EXPECT_EQ(s.state.history(3, 3).back(), 'x');
    EXPECT_NE(s.state.history(3, 4).back(), 'x');
    EXPECT_EQ(s.text(7, 32, 11), "  3   2:58.");
}

}  // namespace
}  // namespace tvx::test
