#include "core/console.h"

#include <gtest/gtest.h>

#include "core/characters.h"
#include "core/time_text.h"
#include "support/scenario.h"

namespace tvx::test {
namespace {

TEST(Answers, TextRules) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"  Blue Falcon  ", "Blue Falcon"},
        {"a,b", std::nullopt},
        {"\"a,b\"", "a,b"},
        {"  \" x, y \"  ", " x, y "},
        {"\"a\" b", std::nullopt},
        {"", ""},
        {"\"open", "open"},
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(parseTextAnswer(line), expected) << line;
}

TEST(Answers, NumberRules) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"", 0.0},
        {" 7.5 ", 7.5},
        {"12abc", std::nullopt},
        {"1,5", std::nullopt},
        {"-3", -3.0},
        {".5", 0.5},
        {"1e2", 100.0},
        {"1e", std::nullopt},
        {"1.2.3", std::nullopt},
        {"+", std::nullopt},
        {"1e39", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1 2", std::nullopt},
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(parseNumberAnswer(line), expected) << line;
}

TEST(Questions, RedoFromStartAfterABlankRowThenTheQuestionOnTheNextRow) {
    Scenario s;
    double got = -1;
    s.answer("12abc").answer(" 7.5 ");
    s.run([&](Context& c) {
        c.con.moveCursor(10, 4);
        got = c.con.askNumber("Enter race duration in minutes");
    });
    EXPECT_EQ(got, 7.5);
    // The answer's line end, then a line end, the message and a line end.
    EXPECT_EQ(s.screen(10, 14),
              "   Enter race duration in minutes? 12abc\n"
              "\n"
              "Redo from start\n"
              "Enter race duration in minutes?  7.5\n");
    EXPECT_EQ(s.con.cursorRow(), 14);
}

TEST(Questions, LineEditing) {
    Scenario s;
    std::string got;
    // Backspace, cursor keys, Delete, Home and End; Escape clears what was typed.
    s.type("junk").press(ESC).type("Blue Fxlcon");
    for (int i = 0; i < 4; ++i) s.press(keys::extended(keys::kScanLeft));
    s.press(BKSP)
        .type("a")
        .press(keys::extended(keys::kScanHome))
        .press(keys::extended(keys::kScanDelete))
        .type("b")
        .press(keys::extended(keys::kScanEnd))
        .press(F3)
        .answer("!");
    s.run([&](Context& c) {
        c.con.moveCursor(10, 1);
        got = c.con.askText("  Car One Identifier =");
    });
    EXPECT_EQ(got, "blue Falcon!");
    EXPECT_EQ(s.row(10).substr(0, 38), "  Car One Identifier =? blue Falcon!  ");
}

TEST(Questions, LongAnswerStopsBeforeTheScreenWouldScroll) {
    Scenario s;
    std::string got;
    s.answer(std::string(250, 'k'));
    s.run([&](Context& c) {
        c.con.moveCursor(23, 1);
        got = c.con.askText("  TYPE IN THE COMPLETE FILE NAME, 'name.suf'");
    });
    EXPECT_EQ(got.size(), 80u + 80 - 46 - 1);
    EXPECT_EQ(s.row(24), std::string(80, ' '));  // the line end after row 23's answer scrolled once
    EXPECT_EQ(s.row(22).substr(0, 48), "  TYPE IN THE COMPLETE FILE NAME, 'name.suf'? kk");
}

TEST(Questions, AnswersTakeEveryCharacterOfOneColumnAndRefuseTheRestAsTyped) {
    struct Case {
        const char* typed;
        const char* answer;
    };
    const Case cases[] = {
        {"Jörg Müller", "Jörg Müller"},
        {"Ελένη", "Ελένη"},
        {"Дмитрий", "Дмитрий"},
        {"résumé.txt", "résumé.txt"},
        {"A漢B", "AB"},          // double width
        {"e\u0301!", "e!"},      // a combining accent
        {"x\ty\u200Bz", "xyz"},  // a control and a zero-width character
    };
    for (const Case& c : cases) {
        Scenario s;
        std::string got;
        s.answer(c.typed);
        s.run([&](Context& ctx) {
            ctx.con.moveCursor(10, 1);
            got = ctx.con.askText("  Car One Identifier =");
        });
        EXPECT_EQ(got, c.answer) << c.typed;
        // What was shown is exactly what was taken: nothing in place of a refused character.
        EXPECT_EQ(s.text(10, 1, 25 + characterCount(c.answer)),
                  std::string("  Car One Identifier =? ") + c.answer + " ")
            << c.typed;
    }
}

TEST(Questions, EditingAndTheLongestAnswerCountCharacters) {
    Scenario s;
    std::string got;
    s.type("Jöx")
        .press(BKSP)
        .press(keys::extended(keys::kScanLeft))
        .press(keys::extended(keys::kScanDelete))
        .type("ö")
        .answer(std::string(210, 'z'));  // within the key buffer
    s.run([&](Context& c) {
        c.con.moveCursor(10, 1);
        got = c.con.askText("  Car One Identifier =");
    });
    EXPECT_EQ(firstCharacters(got, 2), "Jö");
    EXPECT_EQ(characterCount(got), Console::kLongestAnswer);

    Scenario t;
    std::string cyrillic;
    for (int i = 0; i < 210; ++i) cyrillic += "ж";
    t.answer(cyrillic);
    t.run([&](Context& c) {
        c.con.moveCursor(10, 1);
        got = c.con.askText("  Car One Identifier =");
    });
    EXPECT_EQ(characterCount(got), Console::kLongestAnswer);
    // 56 on row 10, 80 on row 11, the last 64 on row 12.
    EXPECT_EQ(t.text(12, 64, 2), "ж ");
}

TEST(KeyLine, LabelsInOtherScriptsKeepTheirFields) {
    Scenario s;
    s.con.setKeyLabel(1, "Jörg Mül");
    s.con.setKeyLabel(2, "Ελένη");
    s.con.setKeyLabel(3, "Дмитрий");
    s.con.setKeyLabel(10, "Ωμέγα Ψ");
    s.con.showKeyLine();
    EXPECT_EQ(s.row(25),
              "1Jörg M 2Ελένη  3Дмитри 4       5       6       7       8       9       10Ωμέγα ");
    EXPECT_TRUE(s.reverseAt(25, 14));   // the padding of "Ελένη"
    EXPECT_FALSE(s.reverseAt(25, 16));  // the separating blank
    EXPECT_EQ(s.text(25, 17, 1), "3");
    s.con.setKeyLabel(4, "Дмитрий Дмитриевич Петров");
    EXPECT_EQ(s.con.keyLabel(4), "Дмитрий Дмитрие");
}

TEST(KeyLine, FieldsAndReverseVideo) {
    Scenario s;
    const char* labels[] = {"", "Leader", "Racer", "Follower", "",    "AlStrt",
                            "", "",       "",      "",         "Quit"};
    for (int n = 1; n <= 10; ++n) s.con.setKeyLabel(n, labels[n]);
    EXPECT_EQ(s.row(25), std::string(80, ' '));  // not shown yet
    s.con.showKeyLine();
    EXPECT_EQ(s.row(25),
              "1Leader 2Racer  3Follow 4       5AlStrt 6       7       8       9       10Quit  ");
    EXPECT_FALSE(s.reverseAt(25, 1));
    EXPECT_TRUE(s.reverseAt(25, 2));
    EXPECT_TRUE(s.reverseAt(25, 14));   // the padding of "Racer"
    EXPECT_FALSE(s.reverseAt(25, 16));  // the separating blank
    EXPECT_FALSE(s.reverseAt(25, 26));  // an empty label
    EXPECT_TRUE(s.reverseAt(25, 79));
    s.con.clearScreen();  // keeps the line
    EXPECT_EQ(s.text(25, 1, 7), "1Leader");
    s.con.hideKeyLine();
    EXPECT_EQ(s.row(25), std::string(80, ' '));
    s.con.setKeyLabel(1, std::string(20, 'x'));
    EXPECT_EQ(s.con.keyLabel(1).size(), 15u);
}

TEST(PageScroll, LineEndOnRow24ScrollsOnlyTheTextRows) {
    Scenario s;
    s.con.setKeyLabel(10, "Quit");
    s.con.showKeyLine();
    s.con.writeAt(1, 1, "top");
    s.con.writeAt(24, 1, "bottom");
    s.con.writeLine();
    EXPECT_EQ(s.text(23, 1, 6), "bottom");
    EXPECT_EQ(s.row(24), std::string(80, ' '));
    EXPECT_EQ(s.text(25, 73, 6), "10Quit");
    EXPECT_EQ(s.con.cursorRow(), 24);
    EXPECT_EQ(s.con.cursorColumn(), 1);
}

TEST(ClockText, DateAndTimeFromOneReading) {
    CalendarDate d{2026, 12, 31};
    EXPECT_EQ(clockTextOf(secs(36000.49)), "10:00:00");
    EXPECT_EQ(clockTextOf(secs(36000.50)), "10:00:01");
    // 23:59:59.50 rounds into the next day, the date with it.
    EXPECT_EQ(clockTextOf(secs(86399.50)), "00:00:00");
    EXPECT_EQ(dateTextOf(d, secs(86399.50)), "01-01-2027");
    EXPECT_EQ(dateTextOf(d, secs(86399.49)), "12-31-2026");
    EXPECT_EQ(clockTextOf(secs(86400 + 3600)), "01:00:00");
}

TEST(Waiting, DigitKeyWaitIgnoresEverythingElse) {
    Scenario s;
    int got = 0;
    s.press('0')
        .press('x')
        .press(ENTER)
        .press(ESC)
        .press(F1)
        .press(keys::extended(keys::kScanUp))
        .press('7');
    s.run([&](Context& c) { got = c.con.waitForDigitKey(); });
    EXPECT_EQ(got, 7);
    // It waited for each key instead of polling: a handful of waits, not thousands.
    EXPECT_LT(s.term.waits(), 20);
}

}  // namespace
}  // namespace tvx::test
