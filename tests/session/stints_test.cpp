#include "session/stints.h"

#include <gtest/gtest.h>

#include "session/corrections.h"
#include "support/hundredths.h"

namespace tvx {
namespace {

// A 3-hour race from a green flag at 12:00:00: three drivers, seven compulsory stops, stints
// of 10 to 38 minutes, stops of at least 2 minutes, the pit lane closed for the first and the
// last 20 minutes, each driver at least 50 minutes at the wheel. Readings are written as
// minutes and seconds after the green flag.
constexpr Hundredths kGreen = Hundredths{12 * 3600 * 100};
constexpr Hundredths kEnd = kGreen + Minutes{180};

constexpr Hundredths after(int minutes, int seconds = 0, int hundredths = 0) {
    return kGreen + Minutes{minutes} + Seconds{seconds} + Hundredths{hundredths};
}
constexpr Hundredths span(int minutes, int seconds = 0, int hundredths = 0) {
    return Minutes{minutes} + Seconds{seconds} + Hundredths{hundredths};
}

TeamRules threeHourRules() {
    TeamRules r;
    r.drivers = {"Ann", "Bob", "Cy"};
    r.longestStint = Minutes{38};
    r.shortestStint = Minutes{10};
    r.shortestStop = Minutes{2};
    r.compulsoryStops = 7;
    r.minDriving = Minutes{50};
    r.closedAtStart = Minutes{20};
    r.closedAtEnd = Minutes{20};
    return r;
}

// Stop 1: in at 35:00, out at 37:10, the plan's next driver (Bob). Stop 2: in at 70:00, out at
// 72:00 exactly the shortest stop, Ann chosen by her digit.
const std::vector<PitStop> kStops = {{after(35), after(37, 10), 0}, {after(70), after(72), 1}};

TEST(StintStatus, TheThreeHourRaceAtEachReading) {
    struct Case {
        const char* when;
        Hundredths now;
        std::size_t stops;  // how many of kStops have been marked by then
        bool inPits;
        int driver, driverNext, stint, stopsMade;
        Hundredths stintTime, pitTime;
        std::optional<Hundredths> nextStopBy, fitStint;
        int stintsLeft;
        bool near, over, tooShort, closed;
    };
    const Case cases[] = {
        // 166 minutes of driving (180 less seven stops of 2) in 8 stints: 20:45 each; the stint
        // limit comes before the room the stops need (160 - 6 x 12 = 88 minutes).
        {"the green flag", after(0), 0, false, 1, 0, 1, 0, span(0), span(0), after(38),
         span(20, 45), 8, false, false, false, true},
        {"the pit lane opens", after(20), 0, false, 1, 0, 1, 0, span(20), span(0), after(38),
         span(20, 45), 8, false, false, false, false},
        {"a hundredth before the warning", after(32, 59, 99), 0, false, 1, 0, 1, 0,
         span(32, 59, 99), span(0), after(38), span(20, 45), 8, false, false, false, false},
        {"five minutes before the limit", after(33), 0, false, 1, 0, 1, 0, span(33), span(0),
         after(38), span(20, 45), 8, true, false, false, false},
        // In the pits a minute: a minute short of the shortest stop. The stints left start at
        // 37:00 at the earliest: 180 - 37 - 6 x 2 = 131 minutes in 7 stints, 18:42.85.
        {"a minute into the first stop", after(36), 1, true, 1, 2, 1, 1, span(35), span(1),
         std::nullopt, span(18, 42, 85), 7, false, false, true, false},
        // Bob since 37:10: the limit at 75:10; 130:50 in 7 stints is 18:41.42.
        {"Bob on track", after(40), 1, false, 2, 0, 2, 1, span(2, 50), span(0), after(75, 10),
         span(18, 41, 42), 7, false, false, false, false},
        {"Bob at his limit", after(75, 10), 1, false, 2, 0, 2, 1, span(38), span(0), after(75, 10),
         span(18, 41, 42), 7, false, true, false, false},
        // Ann again from 72:00, her digit chosen over the plan's Cy: her limit at 110:00 comes
        // before 112:00, the latest the five stops left allow (4 x 12 minutes before the lane
        // closes at 160:00); 108 - 5 x 2 = 98 minutes in 6 stints: 16:20.
        {"Ann's second stint", after(80), 2, false, 1, 0, 3, 2, span(8), span(0), after(110),
         span(16, 20), 6, false, false, false, false},
        {"the pit lane closes", after(160), 2, false, 1, 0, 3, 2, span(88), span(0), after(110),
         span(16, 20), 6, false, true, false, true},
    };
    const TeamRules rules = threeHourRules();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        const std::vector<PitStop> stops(kStops.begin(),
                                         kStops.begin() + static_cast<long>(c.stops));
        const StintStatus st = stintStatus(rules, kGreen, kEnd, stops, c.now);
        EXPECT_EQ(st.inPits, c.inPits);
        EXPECT_EQ(st.driver, c.driver);
        EXPECT_EQ(st.driverNext, c.driverNext);
        EXPECT_EQ(st.stint, c.stint);
        EXPECT_EQ(st.stopsMade, c.stopsMade);
        EXPECT_EQ(st.stopsRequired, 7);
        EXPECT_EQ(st.stintTime, c.stintTime);
        EXPECT_EQ(st.pitTime, c.pitTime);
        EXPECT_EQ(st.nextStopBy, c.nextStopBy);
        EXPECT_EQ(st.fitStint, c.fitStint);
        EXPECT_EQ(st.stintsLeft, c.stintsLeft);
        EXPECT_EQ(st.stintLimitNear, c.near);
        EXPECT_EQ(st.stintOver, c.over);
        EXPECT_EQ(st.stopTooShort, c.tooShort);
        EXPECT_EQ(st.pitLaneClosed, c.closed);
    }
}

TEST(StintStatus, TheStintLimitAddsStopsBeyondTheCompulsoryOnes) {
    // No compulsory stop, but 38-minute stints in a 3-hour race: 180 minutes in 4 stints would
    // be 45 each, so 5 stints, 172 minutes between four stops of 2: 34:24 each.
    TeamRules rules;
    rules.longestStint = Minutes{38};
    rules.shortestStop = Minutes{2};
    const StintStatus st = stintStatus(rules, kGreen, kEnd, {}, after(0));
    EXPECT_EQ(st.fitStint, span(34, 24));
    EXPECT_EQ(st.stintsLeft, 5);
    EXPECT_EQ(st.nextStopBy, after(38));
    // The last stint, begun 20 minutes before the end, needs no further stop.
    const StintStatus last =
        stintStatus(rules, kGreen, kEnd, {{after(158), after(160)}}, after(165));
    EXPECT_EQ(last.nextStopBy, std::nullopt);
    EXPECT_EQ(last.fitStint, span(20));
    EXPECT_EQ(last.stintsLeft, 1);
}

TEST(StintStatus, TheDriversMaximumCanComeFirst) {
    TeamRules rules = threeHourRules();
    rules.maxDriving = Minutes{60};
    // Ann drove 35 minutes in her first stint; from 72:00 she has 25 left: 97:00, before the
    // stint limit of 110:00.
    const StintStatus st = stintStatus(rules, kGreen, kEnd, kStops, after(80));
    EXPECT_EQ(st.nextStopBy, after(97));
}

TEST(StintStatus, ALimitPastTheEndWarnsOfNothingAndOneInTheClosedLaneComesBeforeIt) {
    // A 30-minute race, stints of at most 15 minutes, the pit lane closed for its last 5.
    TeamRules rules;
    rules.longestStint = Minutes{15};
    rules.closedAtEnd = Minutes{5};
    const Hundredths end = kGreen + Minutes{30};
    struct Case {
        const char* when;
        std::vector<PitStop> stops;
        Hundredths now;
        std::optional<Hundredths> nextStopBy;
        bool near, over;
    };
    const Case cases[] = {
        // The stint from 11:10 would reach its limit at 26:10, the lane closes at 25:00.
        {"the limit inside the closed lane",
         {{after(10), after(11, 10)}},
         after(12),
         after(25),
         false,
         false},
        // From 17:00 the limit (32:00) is past the end: no stop due, and no warning near the
        // end nor after the flag.
        {"the limit past the end, 2:30 before it",
         {{after(10), after(17)}},
         after(27, 30),
         std::nullopt,
         false,
         false},
        {"the limit past the end, after the flag",
         {{after(10), after(17)}},
         after(33),
         std::nullopt,
         false,
         false},
        // A limit before the end still warns, and is over once passed.
        {"the limit before the end, near it", {}, after(11), after(15), true, false},
        {"the limit before the end, passed", {}, after(16), after(15), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        const StintStatus st = stintStatus(rules, kGreen, end, c.stops, c.now);
        EXPECT_EQ(st.nextStopBy, c.nextStopBy);
        EXPECT_EQ(st.stintLimitNear, c.near);
        EXPECT_EQ(st.stintOver, c.over);
    }
}

TEST(StintStatus, TheChequeredFlagEndsTheStintAndEveryWarning) {
    // The three-hour race's last stint: Ann out at 150:00 after five stops, so at 180:00 she is
    // 30 minutes in, the pit lane closed and two compulsory stops not made. She crosses under
    // the flag at 180:41.30.
    const TeamRules rules = threeHourRules();
    std::vector<PitStop> stops = kStops;
    for (int m : {90, 110, 130}) stops.push_back({after(m), after(m + 2), 0});
    stops.push_back({after(148), after(150), 1});
    const Hundredths flag = after(180, 41, 30);
    const StintStatus before = stintStatus(rules, kGreen, kEnd, stops, after(180, 41, 29), flag);
    EXPECT_FALSE(before.flag);
    EXPECT_TRUE(before.pitLaneClosed);
    EXPECT_FALSE(before.nextStopBy);  // the time is up: no stop is due on the last lap
    EXPECT_FALSE(before.fitStint);
    for (const Hundredths now : {flag, after(200)}) {
        SCOPED_TRACE(now.count());
        const StintStatus st = stintStatus(rules, kGreen, kEnd, stops, now, flag);
        EXPECT_EQ(st.flag, flag);
        EXPECT_EQ(st.driver, 1);
        EXPECT_EQ(st.stint, 7);
        EXPECT_EQ(st.stopsMade, 6);
        EXPECT_EQ(st.stintTime, span(30, 41, 30));
        EXPECT_FALSE(st.warning());
        EXPECT_FALSE(st.nextStopBy);
        EXPECT_FALSE(st.fitStint);
    }
    // Her total stands at the flag too: 35:00, 18:00 and 16:00 before it, then 30:41.30.
    const auto totals =
        driverTotals(rules, stintsOf(rules, kGreen, stops, stintsReading(after(200), flag)));
    EXPECT_EQ(totals[0].driving, span(99, 41, 30));
}

TEST(StintStatus, TheOwnKartTakesTheFlagAtItsFirstCrossingAfterTheLeaders) {
    constexpr int kLeader = 1, kOwn = 2;
    struct Case {
        const char* what;
        std::vector<Hundredths> leader, own;
        Hundredths raceEnd;
        Hundredths flag;  // zero: not taken
    };
    const Case cases[] = {
        {"not yet: the leader has not crossed since the end",
         {after(178, 10), after(179, 10)},
         {after(179, 50), after(180, 30)},
         kEnd,
         Hundredths{}},
        {"the own kart crosses after the leader took the flag",
         {after(178, 10), after(179, 10), after(180, 20)},
         {after(179, 50), after(180, 30), after(181, 40)},
         kEnd,
         after(180, 30)},
        {"a crossing between the end and the leader's is one more lap",
         {after(178, 40), after(179, 40), after(180, 40)},
         {after(180, 10)},
         kEnd,
         Hundredths{}},
        {"the same reading as the leader's",
         {after(178, 20), after(179, 20), after(180, 20)},
         {after(180, 20)},
         kEnd,
         after(180, 20)},
        {"the leader never timed: the end itself shows the flag",
         {},
         {after(179, 50), after(180)},
         kEnd,
         after(180)},
        {"the leader's start mark (F5) alone times nothing",
         {after(0)},
         {after(179, 50), after(180)},
         kEnd,
         after(180)},
        // Pressed only after the end, the leader takes back no flag already shown.
        {"the leader first timed after the end",
         {after(0), after(180, 40)},
         {after(179, 50), after(180, 5), after(180, 30)},
         kEnd,
         after(180, 5)},
        {"no race length", {after(180, 20)}, {after(181)}, Hundredths{}, Hundredths{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TimingRecord record;
        for (const Hundredths at : c.leader) record.karts[kLeader].push_back({0, kLeader, at});
        for (const Hundredths at : c.own) record.karts[kOwn].push_back({0, kOwn, at});
        EXPECT_EQ(flagTaken(record, kOwn, kLeader, c.raceEnd), c.flag);
    }
}

TEST(StintBreaks, EachRuleAStintCanBreak) {
    // The three-hour race: stints of 10 to 38 minutes, the pit lane closed for the first and
    // the last 20.
    const TeamRules rules = threeHourRules();
    struct Case {
        const char* what;
        Stint stint;
        Hundredths over, under;
        bool closed;
    };
    const Case cases[] = {
        {"within every rule", {1, 1, after(0), after(25)}, {}, {}, false},
        {"over the longest", {1, 1, after(0), after(40, 0, 50)}, span(2, 0, 50), {}, false},
        {"under the shortest", {2, 2, after(30), after(37)}, {}, span(3), false},
        {"in while the lane is closed after the start",
         {1, 1, after(0), after(19, 59, 99)},
         {},
         {},
         true},
        {"in as the lane closes before the end", {6, 1, after(140), after(160)}, {}, {}, true},
        // The stint on the track at the end: no stop ended it, so none is under the shortest.
        {"the last stint, short", {8, 2, after(175), after(180, 30), true}, {}, {}, false},
        {"the last stint over a limit before the end",
         {8, 2, after(130), after(180, 30), true},
         span(12, 30),
         {},
         false},
        {"a limit the race ends before is never broken",
         {8, 2, after(150), after(190), true},
         {},
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const StintBreaks b = stintBreaks(rules, c.stint, kGreen, kEnd);
        EXPECT_EQ(b.overLongest, c.over);
        EXPECT_EQ(b.underShortest, c.under);
        EXPECT_EQ(b.inClosedLane, c.closed);
    }
    EXPECT_FALSE(stintBreaks(TeamRules{}, {1, 0, after(0), after(90)}, kGreen, kEnd).any());
}

TEST(StintStatus, NothingBeforeTheGreenFlag) {
    const StintStatus st = stintStatus(threeHourRules(), kGreen, kEnd, {}, kGreen - 100_h);
    EXPECT_EQ(st.stint, 0);
    EXPECT_FALSE(st.warning());
    EXPECT_EQ(st.stopsRequired, 7);
}

TEST(Stints, TheStintsAndEachDriversTotal) {
    const TeamRules rules = threeHourRules();
    const std::vector<Stint> stints = stintsOf(rules, kGreen, kStops, after(100));
    ASSERT_EQ(stints.size(), 3U);
    EXPECT_EQ(stints[0].driver, 1);
    EXPECT_EQ(stints[0].length(), span(35));
    EXPECT_EQ(stints[0].pitTime, span(2, 10));
    EXPECT_FALSE(stints[0].shortStop);
    EXPECT_EQ(stints[1].driver, 2);
    EXPECT_EQ(stints[1].length(), span(32, 50));
    EXPECT_EQ(stints[1].pitTime, span(2));
    EXPECT_EQ(stints[2].driver, 1);
    EXPECT_TRUE(stints[2].running);
    EXPECT_EQ(stints[2].length(), span(28));

    const std::vector<DriverTotal> totals = driverTotals(rules, stints);
    ASSERT_EQ(totals.size(), 3U);
    EXPECT_EQ(totals[0].driving, span(63));
    EXPECT_EQ(totals[0].stints, 2);
    EXPECT_EQ(totals[0].shortOfMinimum, span(0));
    EXPECT_EQ(totals[1].driving, span(32, 50));
    EXPECT_EQ(totals[1].shortOfMinimum, span(17, 10));
    EXPECT_EQ(totals[2].name, "Cy");
    EXPECT_EQ(totals[2].driving, span(0));
    EXPECT_EQ(totals[2].shortOfMinimum, span(50));

    // A stop under the shortest is kept and marked.
    const auto shortStop = stintsOf(rules, kGreen, {{after(35), after(36, 30)}}, after(40));
    EXPECT_TRUE(shortStop[0].shortStop);
}

TEST(Stints, NextDriverFollowsThePlanUnlessOneIsChosen) {
    const TeamRules rules = threeHourRules();
    EXPECT_EQ(nextDriver(rules, 1, 0), 2);
    EXPECT_EQ(nextDriver(rules, 3, 0), 1);  // cycling
    EXPECT_EQ(nextDriver(rules, 1, 3), 3);
    EXPECT_EQ(nextDriver(rules, 1, 9), 2);  // not in the plan: the plan's next
    EXPECT_EQ(nextDriver(TeamRules{}, 1, 2), 0);
}

TEST(Stints, APitLapHoldsAStop) {
    struct Case {
        Hundredths from, to;
        bool holds;
    };
    const Case cases[] = {
        {after(34, 10), after(35, 40), true},   // came in during it
        {after(35, 40), after(37, 30), true},   // went out during it
        {after(37, 30), after(38, 50), false},  // after the stop
        {after(33, 0), after(35, 0), false},    // crossed the line as it came in
    };
    for (const Case& c : cases) {
        EXPECT_EQ(holdsStop(kStops, c.from, c.to), c.holds);
    }
    EXPECT_TRUE(holdsStop({{after(35), {}}}, after(35, 40), after(37)));  // still in
}

}  // namespace
}  // namespace tvx
