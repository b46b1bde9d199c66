#include "practice/car_identifiers.h"

#include <gtest/gtest.h>

#include "core/characters.h"
#include "practice_script.h"

namespace tvx::test {
namespace {

const char* const kMenuRows =
    "  PRESS KEY TO SELECT\n"
    "  (1)  Car One Identifier\n"
    "  (2)  Car Two Identifier\n"
    "  (3)  Car Three Identifier\n"
    "  (4)  Car Four Identifier\n"
    "  (5)  Car Five Identifier\n"
    "  (6)\n"
    "  (7)\n"
    "  (8)\n"
    "  (9)  CONTINUE";

TEST(CarIdentifiers, KeysOneToFiveAskOtherKeysOnlyRedraw) {
    Scenario s;
    s.state.carName[4] = "Old";
    s.press('0').press('x').press(F1).press(ENTER);  // ignored
    s.press('1').answer("Blue Falcon 12");
    s.press('3').answer("  Red  ");
    s.press('4').answer("");                       // an empty answer empties the identifier
    s.press('5').answer("a,b").answer("\"a,b\"");  // a comma needs quotes
    s.press('7');
    s.run(runPracticeFormat);

    EXPECT_EQ(s.screen(4, 12),
              "    Car One  Blue Falcon 12\n"
              "    Car Two\n"
              "  Car Three  Red\n"
              "   Car Four\n"
              "   Car Five  a,b\n\n\n\n");  // row 10, where the question was, is redrawn blank
    EXPECT_EQ(s.screen(13, 22), kMenuRows);
    EXPECT_EQ(s.state.carName[4], "");
}

TEST(CarIdentifiers, PromptOnRowTen) {
    Scenario s;
    s.press('2').type("Zed");
    s.run(runPracticeFormat);
    EXPECT_EQ(s.row(10).substr(0, 28), "  Car Two Identifier =? Zed ");
    EXPECT_EQ(s.state.carName[2], "");  // not stored until Enter
}

TEST(CarIdentifiers, NineContinuesAndTheLayoutCutsToEightCharacters) {
    Scenario s;
    s.press('1').answer("Blue Falcon 12").press('3').answer("Red").press('9');
    s.run(runPracticeFormat);

    // The timing screen, Waiting: headings, status labels, soft keys.
    EXPECT_EQ(s.state.carName[1], "Blue Fal");
    EXPECT_EQ(s.row(3), std::string(80, ' '));
    EXPECT_EQ(s.row(4), Row{}
                            .put(1, " Lap Blue Fal")
                            .put(17, "Lap ")
                            .put(33, "Lap Red")
                            .put(49, "Lap ")
                            .put(65, "Lap ")
                            .text);
    EXPECT_EQ(s.row(24), Row{}
                             .put(1,
                                  "  ELAPSED TIME =          TIME REMAINING =          "
                                  "LAPS REMAINING =         ")
                             .text);
    EXPECT_EQ(s.row(25),
              "1Blue F 2       3Red    4       5       6       7       8       "
              "9Initiz 10Quit  ");
    EXPECT_TRUE(s.reverseAt(25, 2));
    EXPECT_FALSE(s.reverseAt(25, 10));
    EXPECT_EQ(s.keys().state(1), TrapState::Disabled);
    EXPECT_EQ(s.keys().state(7), TrapState::Disabled);  // no practice to continue
    EXPECT_NE(s.keys().state(9), TrapState::Disabled);

    // Back at the entry screen later, the identifier is listed as cut.
    s.press(F10);
    s.run(runPracticeFormat);  // returns to the menu after F10
    s.run(runPracticeFormat);
    EXPECT_EQ(s.row(4).substr(0, 22), "    Car One  Blue Fal ");
}

TEST(CarIdentifiers, NamesInOtherScriptsKeepEveryColumnAndAreCutByCharacters) {
    Scenario s;
    s.press('1')
        .answer("Jörg Müller")
        .press('2')
        .answer("Ελένη")
        .press('3')
        .answer("Дмитрий Петров");
    s.press('4').answer("résumé").press('9');
    s.run(runPracticeFormat);
    EXPECT_EQ(s.state.carName[1], "Jörg Mül");
    EXPECT_EQ(s.state.carName[3], "Дмитрий ");
    // Each heading at its column: 1, 17, 33, 49 and 65.
    EXPECT_EQ(s.row(4), " Lap Jörg Mül   Lap Ελένη       Lap Дмитрий     Lap résumé      Lap" +
                            std::string(13, ' '));
    EXPECT_EQ(s.text(4, 49, 3), "Lap");
    EXPECT_EQ(s.row(25),
              "1Jörg M 2Ελένη  3Дмитри 4résumé 5       6       7       8       "
              "9Initiz 10Quit  ");
}

// A 200-character identifier is kept whole; the list shows what fits on its row, and the rows
// of the menu stay as they are while it is typed and after.
TEST(CarIdentifiers, ALongIdentifierShowsWhatFitsOnItsRow) {
    std::string longest;
    for (int i = 0; i < 100; ++i) longest += "Dж";
    Scenario typing;
    typing.press('2').type(longest);
    typing.run(runPracticeFormat);
    EXPECT_EQ(typing.screen(13, 22), kMenuRows);
    Scenario s;
    s.press('2').answer(longest).press('3').answer("Red");
    s.run(runPracticeFormat);
    EXPECT_EQ(s.state.carName[2], longest);
    EXPECT_EQ(s.screen(4, 22),
              "    Car One\n"
              "    Car Two  " +
                  firstCharacters(longest, 67) +
                  "\n"
                  "  Car Three  Red\n"
                  "   Car Four\n"
                  "   Car Five\n\n\n\n\n" +
                  kMenuRows);
}

}  // namespace
}  // namespace tvx::test
