#include "shell/main_menu.h"

#include <gtest/gtest.h>

#include "session/session_screen.h"
#include "support/scenario.h"

namespace tvx::test {
namespace {

const char* const kMenuScreen =
    "                          Software by VELDO RACING\n"
    "                          TORVANEX  v1.1\n"
    "\n\n\n\n\n\n\n\n\n\n"
    "  PRESS KEY TO SELECT\n"
    "  (1)  FORMAT 1:  Leader--Split--Racer--Split--Follower\n"
    "  (2)  FORMAT 2:  Racer--Racer--Racer--Racer--Racer\n"
    "  (3)  FORMAT 3:  Split Lap Times - Racer////Racer////Racer////\n"
    "  (4)  TEAM RULES (ENDURANCE)\n"
    "  (5)                                     (A)  ABOUT\n"
    "  (6)  DURATION OF RACE                   (C)  CONTACTING THE AUTHOR\n"
    "  (7)  TRACK LENGTH                       (H)  HELP FILE\n"
    "  (8)  SAVE DATA TO FILE                  (R)  REGISTERING\n"
    "                                         (ESC)  QUIT\n"
    "\n\n";

TEST(MainMenu, UnitsQuestionTakesTheFirstLetterAndAsksAgainOtherwise) {
    const std::pair<const char*, int> cases[] = {
        {"metric", 1}, {"i", -1}, {"Imperial", -1}, {"M", 1}};
    for (const auto& [answer, sign] : cases) {
        Scenario s;
        s.answer("x").answer("1").answer("").answer(answer);
        s.runMenu();
        EXPECT_EQ(s.state.unitsSign, sign) << answer;
        EXPECT_EQ(s.screen(), kMenuScreen) << answer;
    }
    Scenario s;
    s.answer("x");
    s.runMenu();
    EXPECT_EQ(s.state.unitsSign, 0);
    // The screen was cleared and the question asked again, without a message.
    EXPECT_EQ(s.row(10).substr(0, 45), "  ENTER 'm' FOR METRIC OR 'i' FOR ENGLISH??  ");
    EXPECT_EQ(s.row(11), std::string(80, ' '));
}

TEST(MainMenu, SessionLengthMovesTheEndOfAStartedSession) {
    Scenario s;
    s.answer("m").press('6').answer("30");
    s.runMenu();
    EXPECT_EQ(s.state.raceLength, secs(1800));
    EXPECT_EQ(s.state.raceEndTime, 0_h);  // no session started yet

    Scenario t;
    t.state.greenFlagTime = secs(36000);
    t.answer("m").press('6').answer("30");
    t.runMenu();
    EXPECT_EQ(t.state.raceEndTime, secs(36000 + 1800));
    EXPECT_EQ(t.screen(), kMenuScreen);

    Scenario u;
    u.answer("i").press('6').answer("7.5").press('6').answer("12abc").answer("-2");
    u.runMenu();
    EXPECT_EQ(u.state.raceMinutes, -2);
    EXPECT_EQ(u.state.raceLength, secs(-120));
}

TEST(MainMenu, SessionLengthIsBoundToWhatRow24CanShow) {
    // Accepted: up to 99999 minutes 59.99 seconds either way, whose time remaining (99999:59)
    // still fits its field on row 24.
    const std::pair<const char*, Hundredths> accepted[] = {
        {"99999", secs(99999 * 60)},
        {"99999.99", 599999940_h},
        {"99999.9999", kLongestSession},
        {"-99999.9999", -kLongestSession},
        {"0", 0_h},
        {"7.5", secs(450)},
    };
    for (const auto& [answer, hundredths] : accepted) {
        Scenario s;
        s.answer("m").press('6').answer(answer);
        s.runMenu();
        EXPECT_EQ(s.state.raceLength, hundredths) << answer;
        EXPECT_EQ(s.screen(), kMenuScreen) << answer;
    }
    const std::string message = "Redo from start (the longest session is 99999 minutes 59 seconds)";
    for (const char* answer : {"100000", "99999.99999999", "-100000", "1e15", "3.4e38"}) {
        Scenario s;
        s.state.greenFlagTime = secs(36000);
        s.answer("m").press('6').answer(answer);
        s.runMenu();
        // Refused with the reason, and asked again; nothing changed.
        const std::string screen = s.screen();
        EXPECT_NE(screen.find(message), std::string::npos) << answer << "\n" << screen;
        EXPECT_NE(screen.find("Enter race duration in minutes? " + std::string(answer)),
                  std::string::npos);
        EXPECT_NE(screen.rfind("Enter race duration in minutes?"),
                  screen.find("Enter race duration"));
        EXPECT_EQ(s.state.raceMinutes, 45) << answer;
        EXPECT_EQ(s.state.raceLength, secs(2700)) << answer;
        EXPECT_EQ(s.state.raceEndTime, 0_h) << answer;
        // The next answer that fits is taken.
        Scenario t;
        t.state.greenFlagTime = secs(36000);
        t.answer("m").press('6').answer(answer).answer("30");
        t.runMenu();
        EXPECT_EQ(t.state.raceLength, secs(1800)) << answer;
        EXPECT_EQ(t.state.raceEndTime, secs(36000 + 1800)) << answer;
        EXPECT_EQ(t.screen(), kMenuScreen) << answer;
    }
}

TEST(MainMenu, TrackLengthNamesTheUnits) {
    for (const auto& [units, prompt] : {std::pair{"i", "Enter track length in miles? "},
                                        std::pair{"m", "Enter track length in kilometers? "}}) {
        Scenario s;
        s.answer(units).press('7').type("0.8");
        s.runMenu();
        EXPECT_EQ(s.text(10, 4, static_cast<int>(std::string(prompt).size()) + 3),
                  std::string(prompt) + "0.8")
            << units;
        s.press(ENTER);
        s.run([](Context& c) { c.con.waitAnyKey(); });
    }
    Scenario s;
    s.answer("i").press('7').answer("0.8");
    s.runMenu();
    EXPECT_DOUBLE_EQ(s.state.trackLength, 0.8);
}

TEST(MainMenu, KeysWithoutAFunctionChangeNothing) {
    Scenario s;
    s.answer("m");
    for (char c : std::string("04590xyzQ")) s.press(c);
    s.press(F1).press(F10).press(keys::extended(keys::kScanDown)).press('8');
    s.runMenu();
    EXPECT_EQ(s.screen(), kMenuScreen);
    EXPECT_EQ(s.state.modeTag, "");
    EXPECT_EQ(s.con.cursorRow(), 23);
}

TEST(MainMenu, DispatchesFormatsReportsAndPages) {
    std::string log;
    MenuActions a;
    a.screen(FormatId::Race) = [&](Context& c) { log += "race:" + c.state.modeTag + " "; };
    a.screen(FormatId::Practice) = [&](Context& c) { log += "pract:" + c.state.modeTag + " "; };
    a.report(FormatId::Practice) = [&](Context&) { log += "practReport "; };
    a.report(FormatId::Race) = [&](Context&) { log += "raceReport "; };
    a.about = [&](Context&) { log += "about "; };
    a.contact = [&](Context&) { log += "contact "; };
    a.help = [&](Context&) { log += "help "; };
    a.registering = [&](Context&) { log += "registering "; };
    Scenario s;
    s.answer("m").press('8').press('2').press('8').press('1').press('8').press('3').press('8');
    s.type("aAcChHrR");
    s.runMenu(a);
    // Key 3 has no entry point here: it does nothing, and the report stays the race's.
    EXPECT_EQ(log,
              "pract:pract practReport race:race raceReport raceReport about about contact contact "
              "help help "
              "registering registering ");
}

TEST(MainMenu, QuitNeedsExactlyY) {
    for (const char* refusal : {"yes", "n", ""}) {
        Scenario s;
        s.answer("m").press(ESC).answer(refusal);
        s.runMenu();
        EXPECT_EQ(s.state.quitConfirmed, 0) << refusal;
        EXPECT_EQ(s.screen(), kMenuScreen) << refusal;  // a freshly drawn menu
    }
    bool ended = false;
    Scenario s;
    s.answer("m").press(ESC).type("y");
    s.runMenu();
    EXPECT_EQ(s.row(10).substr(0, 22), "  Has data been saved?");
    EXPECT_EQ(s.row(11).substr(0, 31), "  Really want to quit (Y/N)? y ");
    Scenario t;
    t.answer("m").press(ESC).answer("Y");
    t.run([&](Context& c) {
        runMainMenu(c, {});
        ended = true;
    });
    EXPECT_TRUE(ended);
    EXPECT_EQ(t.state.quitConfirmed, 1);
    EXPECT_EQ(t.screen(), std::string(24, '\n'));
}

// Presses the journal still holds back are lost on quitting: after Y the operator is told, and
// asked again; N keeps the program (and the presses) for the disk to take them.
TEST(MainMenu, QuittingWithPressesHeldBackAsksAgain) {
    struct HeldBack : SessionEvents {
        int tries = 0;
        std::optional<std::string> takeNotice() override {
            ++tries;
            return std::nullopt;
        }
        std::string_view statusMark() override { return "J!"; }
    };
    for (const auto& [second, quits] : {std::pair{"n", 0}, std::pair{"y", 1}}) {
        SCOPED_TRACE(second);
        HeldBack held;
        Scenario s;
        s.ctx.events = &held;
        s.answer("m").press(ESC).answer("y").answer(second);
        s.runMenu();
        EXPECT_EQ(held.tries, 1);
        EXPECT_EQ(s.state.quitConfirmed, quits);
        if (!quits) {
            EXPECT_EQ(s.screen(), kMenuScreen);
        }
    }
    HeldBack held;
    Scenario s;
    s.ctx.events = &held;
    s.answer("m").press(ESC).answer("y").type("y");
    s.runMenu();
    EXPECT_EQ(s.row(12).substr(0, 70),
              "  The journal has not taken every press yet (J!): quitting loses them.");
    EXPECT_EQ(s.row(13).substr(0, 29), "  Quit all the same (Y/N)? y ");
}

}  // namespace
}  // namespace tvx::test
