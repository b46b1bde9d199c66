// The own kart's figures in the live JSON: the team's rules, the stint status at the journal's
// latest reading, the stints and the drivers' totals against figures worked out by hand, the
// warnings' stretches of readings against the stint panel's status at each reading, and a
// journaled race read back with its rules, stops and the driver typed in the pits.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "live/live_fixtures.h"
#include "live/live_json.h"
#include "support/hundredths.h"

namespace tvx::test {
namespace {

using nlohmann::json;

constexpr Hundredths kGreen = 3600000_h;        // 10:00:00.00
constexpr Hundredths kLength = 1080000_h;       // a 3-hour race
constexpr Hundredths kEnd = kGreen + kLength;   // 13:00:00.00
const PitStop kFirst{3810000_h, 3823000_h, 3};  // in at 0:35:00, out 2:10 later, Cy chosen

// A 3-hour race of three drivers: 38-minute stints at most, 2-minute stops, 7 compulsory
// stops, 50 minutes' driving each, the pit lane closed 10 minutes after the start and 15 before
// the end.
LiveSession enduranceRace(std::vector<PitStop> stops, Hundredths last) {
    LiveSession s;
    s.formatWord = "race";
    s.clockStarted = true;
    s.greenFlag = kGreen;
    s.length = kLength;
    s.end = kEnd;
    s.lastReading = last;
    SessionKart own;
    own.number = 2;
    own.role = "driver";
    s.karts.push_back(own);
    s.ownKart = 2;
    s.stintsShown = true;
    s.teamRules.drivers = {"Ann", "Bob", "Cy"};
    s.teamRules.longestStint = 228000_h;
    s.teamRules.shortestStop = 12000_h;
    s.teamRules.compulsoryStops = 7;
    s.teamRules.minDriving = 300000_h;
    s.teamRules.closedAtStart = 60000_h;
    s.teamRules.closedAtEnd = 90000_h;
    s.stops = std::move(stops);
    return s;
}

TEST(OwnKartJson, InThePitsUnderTheShortestStop) {
    // The second stop 1:40 in, Bob's digit typed.
    LiveSession s = enduranceRace({kFirst, {4020000_h, {}, 0}}, 4030000_h);
    s.pitDriverChosen = 2;
    const json own = ownKartJson(s);
    EXPECT_EQ(own["kart"], 2);
    EXPECT_EQ(own["rules"]["longestStint"], 228000);
    EXPECT_EQ(own["rules"]["shortestStint"], nullptr);
    EXPECT_EQ(own["rules"]["drivers"], json({"Ann", "Bob", "Cy"}));
    const json& st = own["stint"];
    EXPECT_EQ(st["at"], 4030000);
    EXPECT_EQ(st["inPits"], true);
    EXPECT_EQ(st["driver"], 3);      // Cy came in
    EXPECT_EQ(st["driverNext"], 2);  // Bob, as typed
    EXPECT_EQ(st["number"], 2);
    EXPECT_EQ(st["since"], 4020000);     // the pit-in
    EXPECT_EQ(st["stintTime"], 197000);  // 0:37:10 to 1:10:00
    EXPECT_EQ(st["pitTime"], 10000);
    EXPECT_EQ(st["stopsMade"], 2);
    EXPECT_EQ(st["stopsRequired"], 7);
    EXPECT_EQ(st["nextStopBy"], nullptr);
    // Out at the earliest 1:12:00, 1:48:00 left for 6 stints and 5 stops of 2:00: 16:20 each.
    EXPECT_EQ(st["fitStint"], 98000);
    EXPECT_EQ(st["stintsLeft"], 6);
    EXPECT_EQ(st["warning"], "PIT UNDER THE SHORTEST STOP");
    // The pit lane's closing at the start is over; the stop ends its warning at 1:12:00.
    EXPECT_EQ(own["warnings"],
              json::parse(R"([{"warning":"stopTooShort","text":"PIT UNDER THE SHORTEST STOP",
                               "from":4020000,"until":4032000},
                              {"warning":"pitLaneClosed","text":"PIT LANE CLOSED",
                               "from":4590000,"until":null}])"));
    ASSERT_EQ(own["stints"].size(), 2u);
    EXPECT_EQ(own["stints"][0], json::parse(R"({"stint":1,"driver":1,"start":3600000,
        "end":3810000,"running":false,"pitTime":13000,"shortStop":false})"));
    EXPECT_EQ(own["stints"][1]["driver"], 3);
    EXPECT_EQ(own["stints"][1]["pitTime"], 10000);
    ASSERT_EQ(own["drivers"].size(), 3u);
    EXPECT_EQ(own["drivers"][0], json::parse(R"({"driver":1,"name":"Ann","driving":210000,
        "stints":1,"shortOfMinimum":90000,"overMaximum":false})"));
    EXPECT_EQ(own["drivers"][1]["shortOfMinimum"], 300000);
    EXPECT_EQ(own["drivers"][2]["driving"], 197000);
}

TEST(OwnKartJson, OnTrackNearTheStintLimit) {
    // Out again at 1:10:40 with the plan's next (Ann); 35 minutes later.
    const LiveSession s = enduranceRace({kFirst, {4020000_h, 4040000_h, 0}}, 4250000_h);
    const json own = ownKartJson(s);
    const json& st = own["stint"];
    EXPECT_EQ(st["inPits"], false);
    EXPECT_EQ(st["driver"], 1);
    EXPECT_EQ(st["number"], 3);
    EXPECT_EQ(st["since"], 4040000);
    EXPECT_EQ(st["stintTime"], 210000);
    EXPECT_EQ(st["stopsMade"], 2);
    // The stint limit (1:48:40) comes before the room the 5 stops left need (2:25:00).
    EXPECT_EQ(st["nextStopBy"], 4268000);
    // 1:49:20 from the pit-out less 5 stops of 2:00, over 6 stints.
    EXPECT_EQ(st["fitStint"], 96666);
    EXPECT_EQ(st["warning"], "STINT LIMIT IN 3:00");
    EXPECT_EQ(own["warnings"][0], json::parse(R"({"warning":"stintOver",
        "text":"STINT OVER ITS LIMIT","from":4268000,"until":null})"));
    EXPECT_EQ(own["warnings"][1]["from"], 4238000);
    EXPECT_EQ(own["warnings"][1]["until"], 4268000);
    EXPECT_EQ(own["warnings"][1]["text"], "STINT LIMIT IN 5:00");  // as it begins
    EXPECT_EQ(own["stints"][2]["running"], true);
    EXPECT_EQ(own["stints"][2]["end"], 4250000);
    EXPECT_EQ(own["drivers"][0]["driving"], 420000);
    EXPECT_EQ(own["drivers"][0]["shortOfMinimum"], 0);
}

// The warnings on at reading t by the stretches the JSON gives, and by the panel's status.
std::set<std::string> warningsByStretch(const json& own, Hundredths t) {
    std::set<std::string> on;
    for (const json& w : own["warnings"])
        if (t.count() >= w["from"].get<long long>() &&
            (w["until"].is_null() || t.count() < w["until"].get<long long>()))
            on.insert(w["warning"].get<std::string>());
    return on;
}

std::set<std::string> warningsByStatus(const LiveSession& s, Hundredths t) {
    const StintStatus st = stintStatus(s.teamRules, s.greenFlag, s.end, s.stops, t);
    std::set<std::string> on;
    if (st.stopTooShort) on.insert("stopTooShort");
    if (st.stintOver) on.insert("stintOver");
    if (st.stintLimitNear) on.insert("stintLimitNear");
    if (st.pitLaneClosed) on.insert("pitLaneClosed");
    return on;
}

TEST(OwnKartJson, WarningsTurnOnAndOffAtThePanelsReadings) {
    struct Case {
        const char* what;
        std::vector<PitStop> stops;
        Hundredths at;
        std::vector<Hundredths> later;
    };
    const std::vector<Case> cases = {
        {"first stint, the pit lane closed at the start",
         {},
         kGreen + 100_h,
         {kGreen + 59999_h, kGreen + 60000_h, kGreen + 197999_h, kGreen + 198000_h,
          kGreen + 227999_h, kGreen + 228000_h, kGreen + 400000_h}},
        {"in the pits",
         {kFirst, {4020000_h, {}, 0}},
         4030000_h,
         {4031999_h, 4032000_h, 4589999_h, 4590000_h, 4700000_h}},
        {"near the limit, then over it, then the pit lane closed at the end",
         {kFirst, {4020000_h, 4040000_h, 0}},
         4250000_h,
         {4250000_h, 4267999_h, 4268000_h, 4589999_h, 4590000_h}},
        // Out at 12:25:00: its limit (13:03:00) is past the end, so it warns of nothing, not even
        // in the last five minutes before it.
        {"the last stint, its limit past the end",
         {kFirst, {4460000_h, 4470000_h, 0}},
         4480000_h,
         {4480000_h, 4589999_h, 4590000_h, 4667999_h, 4668000_h, 4679999_h}},
    };
    for (const Case& c : cases) {
        const LiveSession s = enduranceRace(c.stops, c.at);
        const json own = ownKartJson(s);
        for (Hundredths t : c.later)
            EXPECT_EQ(warningsByStretch(own, t), warningsByStatus(s, t))
                << c.what << " at " << t.count();
    }
}

TEST(OwnKartJson, NoOwnKartOutsideARaceAndNoStintsWithoutRulesOrStops) {
    LiveSession practice;
    practice.formatWord = "practice";
    EXPECT_EQ(ownKartJson(practice), nullptr);

    LiveSession plain = enduranceRace({}, kGreen + 5000_h);
    plain.stintsShown = false;
    plain.ownLapStart = kGreen + 100_h;
    const json own = ownKartJson(plain);
    EXPECT_EQ(own["lapStart"], 3600100);
    EXPECT_EQ(own["rules"], nullptr);
    EXPECT_EQ(own["stint"], nullptr);
    EXPECT_TRUE(own["stints"].empty());
}

// An update of the own kart: its running figures always, its stints and drivers only when a
// stop, a correction or the rules changed them; those held before, run on, stand otherwise.
TEST(OwnKartJson, AnUpdateCarriesTheStintsAndDriversOnlyWhenTheyChanged) {
    // Cy out on the track since the first stop, 20:40 into his stint.
    const LiveSession before = enduranceRace({kFirst}, 3947000_h);
    LiveSession slower = enduranceRace({kFirst}, before.lastReading);
    slower.teamRules.minDriving = 360000_h;
    const struct {
        const char* name;
        LiveSession after;
        bool sent;  // the stints and drivers
    } cases[] = {
        {"a minute on, no stop", enduranceRace({kFirst}, 3953000_h), false},
        {"the pit-in", enduranceRace({kFirst, {3960000_h, {}, 0}}, 3960000_h), true},
        {"the first stop's in moved back", enduranceRace({{3800000_h, kFirst.out, 3}}, 3953000_h),
         true},
        {"a longer minimum", slower, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<json> update = sessionChange(before, c.after);
        ASSERT_TRUE(update);
        const json& own = (*update)["status"]["ownKart"];
        const json whole = ownKartJson(c.after);
        EXPECT_EQ(own["stint"], whole["stint"]);
        EXPECT_EQ(own["warnings"], whole["warnings"]);
        EXPECT_EQ(own.contains("stints"), c.sent);
        EXPECT_EQ(own.contains("drivers"), c.sent);
        EXPECT_EQ(own.value("stints", whole["stints"]), whole["stints"]);
        EXPECT_EQ(own.value("drivers", whole["drivers"]), whole["drivers"]);
    }

    // Left out a minute on, Cy's total held runs on by that minute to the one the server has.
    EXPECT_EQ(ownKartJson(cases[0].after)["drivers"][2]["driving"],
              ownKartJson(before)["drivers"][2]["driving"].get<long long>() + 6000);

    // The pit-in's update has the new figures: Cy's stint from the pit-out at 0:37:10 to the
    // pit-in at 1:00:00, 22:50.
    const std::optional<json> stop =
        sessionChange(before, enduranceRace({kFirst, {3960000_h, {}, 0}}, 3960000_h));
    ASSERT_TRUE(stop);
    const json& own = (*stop)["status"]["ownKart"];
    EXPECT_EQ(own["stint"]["inPits"], true);
    EXPECT_EQ(own["stint"]["stopsMade"], 2);
    ASSERT_EQ(own["stints"].size(), 2u);
    EXPECT_EQ(own["stints"][1]["driver"], 3);
    EXPECT_EQ(own["stints"][1]["start"], 3823000);
    EXPECT_EQ(own["stints"][1]["end"], 3960000);
    EXPECT_EQ(own["stints"][1]["running"], false);
    ASSERT_EQ(own["drivers"].size(), 3u);
    EXPECT_EQ(own["drivers"][0]["driving"], 210000);  // Ann: the first 35 minutes
    EXPECT_EQ(own["drivers"][2]["driving"], 137000);  // Cy: 22:50 up to the pit-in
    EXPECT_EQ(own["drivers"][2]["shortOfMinimum"], 300000 - 137000);
}

// Cy takes the chequered flag at 13:00:30, out since the first stop: his stint and total stand
// there however long the session is kept open, with no warning and no stop due.
TEST(OwnKartJson, AfterTheChequeredFlagTheFiguresStandAtIt) {
    const Hundredths flag = kEnd + 3000_h;
    LiveSession before = enduranceRace({kFirst}, flag + 1000_h);
    before.flag = flag;
    LiveSession later = enduranceRace({kFirst}, flag + 60000_h);
    later.flag = flag;
    for (const LiveSession* s : {&before, &later}) {
        const json own = ownKartJson(*s);
        const json& st = own["stint"];
        EXPECT_EQ(st["at"], flag.count());
        EXPECT_EQ(st["flag"], flag.count());
        EXPECT_EQ(st["stintTime"], (flag - kFirst.out).count());  // 2:23:20
        EXPECT_EQ(st["since"], kFirst.out.count());
        EXPECT_EQ(st["nextStopBy"], nullptr);
        EXPECT_EQ(st["fitStint"], nullptr);
        EXPECT_EQ(st["warning"], nullptr);
        EXPECT_EQ(own["warnings"], json::array());
        EXPECT_EQ(own["drivers"][2]["driving"], (flag - kFirst.out).count());
        EXPECT_EQ(own["stints"][1]["end"], flag.count());
    }
    // An update after the flag sends no new stints or totals: those held stand.
    const std::optional<json> update = sessionChange(before, later);
    ASSERT_TRUE(update);
    EXPECT_FALSE((*update)["status"]["ownKart"].contains("drivers"));
    // Before the flag the figures run on, and a warning shows: the pit lane is closed.
    const json running = ownKartJson(enduranceRace({kFirst}, flag - 100_h));
    EXPECT_EQ(running["stint"]["flag"], nullptr);
    EXPECT_EQ(running["stint"]["warning"], "STINT OVER ITS LIMIT");
}

TEST(OwnKartJson, AJournaledRaceGivesItsRulesStopsAndTheDriverTypedInThePits) {
    TempFolder temp;
    const std::string folder = temp / "torvanex";
    JournalStore store(folder);
    JournalHeader h;
    h.origin = {2026, 12, 23};
    h.format = "race";
    h.start = kGreen;
    h.snapshot.unitsSign = 1;
    Result<JournalStore::Opened> opened = store.create(h);
    ASSERT_TRUE(opened);
    JournalFile& file = *opened->file;
    const auto type = [&](Hundredths at, const std::string& text) {
        for (char c : text) ASSERT_TRUE(file.appendEvent(JournalEvent::keyAt(at, KeyText(1, c))));
    };
    const auto press = [&](Hundredths at, int key) {
        ASSERT_TRUE(file.appendEvent(JournalEvent::keyAt(at, keys::F(key))));
    };
    // 180 minutes; the team's rules: Ann and Bob, 38-minute stints, 2-minute stops, 7 stops.
    type(kGreen, "6180\r41Ann\rBob\r\r238\r0\r32\r47\r9");
    type(kGreen, "1");
    press(kGreen, 9);
    press(kGreen + 100_h, 5);
    press(kGreen + 6137_h, 2);    // the own kart's first lap
    press(kGreen + 10000_h, 4);   // in
    type(kGreen + 10500_h, "1");  // Ann again, by her digit
    const JournalEvent last = JournalEvent::keyAt(kGreen + 11000_h, keys::F(1));
    ASSERT_TRUE(file.appendEvent(last));

    SessionSource source(folder, programReplay());
    const std::vector<LiveListing> listing = source.list();
    ASSERT_EQ(listing.size(), 1u);
    const LiveSession session = source.load(listing[0]);
    const json own = ownKartJson(session);
    EXPECT_EQ(sessionJson(session)["ownKart"], own);
    EXPECT_EQ(own["kart"], 2);
    EXPECT_EQ(own["lapStart"], (kGreen + 6137_h).count());
    EXPECT_EQ(own["rules"]["drivers"], json({"Ann", "Bob"}));
    EXPECT_EQ(own["rules"]["compulsoryStops"], 7);
    EXPECT_EQ(own["stint"]["at"], (kGreen + 11000_h).count());
    EXPECT_EQ(own["stint"]["inPits"], true);
    EXPECT_EQ(own["stint"]["pitTime"], 1000);
    EXPECT_EQ(own["stint"]["driverNext"], 1);  // typed; the plan's next would be Bob
    EXPECT_EQ(own["stint"]["stintTime"], 10000);
}

}  // namespace
}  // namespace tvx::test
