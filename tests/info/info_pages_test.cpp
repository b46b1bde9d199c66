#include "info/info_pages.h"

#include <gtest/gtest.h>

#include <string>

#include "golden_screen.h"
#include "info/help_browser.h"
#include "info/info_script.h"
#include "support/scenario.h"

namespace tvx::test {
namespace {

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

struct PageCase {
    char key;
    std::string golden;
};

TEST(InfoPages, EachPageFromEitherCaseOfItsKeyMatchesItsGoldenScreenAndReturnsToTheMenu) {
    const PageCase cases[] = {{'a', "about"},   {'A', "about"},       {'c', "contact"},
                              {'C', "contact"}, {'r', "registering"}, {'R', "registering"}};
    for (const PageCase& c : cases) {
        SCOPED_TRACE(std::string(1, c.key));
        Scenario s;
        s.answer("m").after(100_h).press(c.key);
        s.runMenu(infoActions());
        expectGoldenScreen(s, c.golden);
        if (c.golden == "registering") {
            EXPECT_EQ(s.row(24), blanks(22) + "Press any key to continue" + blanks(33));
            EXPECT_EQ(s.con.cursorRow(), 24);
            EXPECT_EQ(s.con.cursorColumn(), 48);
        } else {
            EXPECT_EQ(s.row(23), blanks(22) + "Press any key to continue" + blanks(33));
            EXPECT_EQ(s.con.cursorRow(), 24);
            EXPECT_EQ(s.con.cursorColumn(), 1);
        }

        // Any key ends the page, a function or cursor key as well as a letter.
        for (const KeyText& end : {KeyText("q"), F1, keys::extended(keys::kScanDown)}) {
            Scenario t;
            t.answer("m").after(100_h).press(c.key).after(100_h).press(end);
            t.runMenu(infoActions());
            EXPECT_EQ(t.screen(), mainMenuScreen());
        }
    }
}

TEST(InfoPages, RegisteringHidesEveryCharacterOfTheMenuAndDoesNotScroll) {
    // The same page drawn over the main menu and over a screen with only the banner.
    Scenario overMenu;
    overMenu.answer("m").after(100_h).press('r');
    overMenu.runMenu(infoActions());

    Scenario overBlank;
    drawBanner(overBlank.con);
    overBlank.run(showRegistering);

    EXPECT_EQ(overMenu.screen(), overBlank.screen());
    EXPECT_EQ(overMenu.text(1, 27, 24), "Software by VELDO RACING");
    EXPECT_EQ(overMenu.text(2, 27, 14), "TORVANEX  v1.1");

    // A screen full of marks: rows 4 to 23 are covered at least as far as column 71.
    Scenario marked;
    for (int r = 4; r <= 24; ++r)
        for (int c = 1; c <= 80; ++c) marked.con.page().setCell(r, c, Cell{'#'});
    marked.run(showRegistering);
    for (int r = 4; r <= 23; ++r)
        EXPECT_EQ(marked.text(r, 1, 71).find('#'), std::string::npos) << "row " << r;
}

}  // namespace
}  // namespace tvx::test
