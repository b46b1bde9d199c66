#include "info/help_browser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "golden_screen.h"
#include "info/help_text.h"
#include "info/info_pages.h"
#include "info/info_script.h"
#include "support/scenario.h"

namespace tvx::test {
namespace {

const KeyText UP = keys::extended(keys::kScanUp);

struct PageLayout {
    int page;
    std::string title;
    std::vector<int> lineCounts;
    std::vector<std::string_view> prompts;
};

constexpr std::string_view N = kNextScreenPrompt;
constexpr std::string_view C = kContinuePrompt;

const std::vector<PageLayout> kLayouts = {
    {1, " What this software DOES", {13}, {C}},
    {2, "How to make this software DO all that:", {13, 15}, {N, C}},
    {3, "Format 1 Operation", {18, 18, 18, 13}, {N, N, C, C}},  // screen 3 says "continue" too
    {4, "Format 2 Operation:", {18, 18, 18, 13}, {N, N, N, C}},
    {5, "Format 3 Operation:", {18, 18, 18, 18, 4}, {N, N, N, N, C}},
    {6, "Is it really that difficult?", {16, 6}, {N, C}},
};

TEST(HelpBrowser, EveryScreenHasItsLinesAndPromptAndMatchesItsGoldenScreen) {
    for (const PageLayout& layout : kLayouts) {
        const auto& page = helpPage(layout.page);
        ASSERT_EQ(page.size(), layout.lineCounts.size()) << "page " << layout.page;
        EXPECT_EQ(page[0].lines[0], layout.title);
        for (std::size_t screen = 0; screen < page.size(); ++screen) {
            SCOPED_TRACE("page " + std::to_string(layout.page) + " screen " +
                         std::to_string(screen + 1));
            const int count = layout.lineCounts[screen];
            ASSERT_EQ(static_cast<int>(page[screen].lines.size()), count);
            for (const std::string& line : page[screen].lines) EXPECT_LE(line.size(), 80u) << line;

            // Open the page and page on to this screen, with ordinary, extended and function keys.
            Scenario s;
            s.press(static_cast<char>('0' + layout.page));
            const std::vector<KeyText> pageKeys = {KeyText(" "), UP, F1, KeyText("9")};
            for (std::size_t i = 0; i < screen; ++i)
                s.after(100_h).press(pageKeys[i % pageKeys.size()]);
            s.run(runHelpBrowser);

            EXPECT_NE(s.row(3 + count).find_first_not_of(' '), std::string::npos)
                << "the last text row is empty";
            for (int r = 4 + count; r <= 22; ++r)
                EXPECT_EQ(s.row(r), std::string(80, ' ')) << "row " << r;
            const std::string_view prompt = layout.prompts[screen];
            EXPECT_EQ(s.row(23), std::string(22, ' ') + std::string(prompt) +
                                     std::string(80 - 22 - prompt.size(), ' '));
            EXPECT_EQ(s.con.cursorRow(), 24);
            expectGoldenScreen(
                s, "help_" + std::to_string(layout.page) + "_" + std::to_string(screen + 1));
        }
    }
}

TEST(HelpBrowser, MenuIgnoresEveryKeyButTheChoices) {
    const std::vector<KeyText> ignored = {
        KeyText("7"), KeyText("8"), KeyText("0"), KeyText("x"), KeyText("H"),
        ESC,          ENTER,        F1,           F9,           UP};
    Scenario s;
    for (const KeyText& k : ignored) s.after(50_h).press(k);
    s.run(runHelpBrowser);
    expectGoldenScreen(s, "help_menu");

    Scenario t;
    for (const KeyText& k : ignored) t.after(50_h).press(k);
    t.after(50_h).press('4');
    t.run(runHelpBrowser);
    EXPECT_EQ(t.text(4, 1, 19), "Format 2 Operation:");
}

TEST(HelpBrowser, KeyPressedWithTheOneEndingAPageIsDropped) {
    Scenario s;
    s.press('1').after(200_h).press('x').press(
        '2');  // both at once: 'x' ends the page, '2' is lost
    s.run(runHelpBrowser);
    expectGoldenScreen(s, "help_menu");

    Scenario t;
    t.press('1').after(200_h).press('x').press('2').after(200_h).press('6');
    t.run(runHelpBrowser);
    EXPECT_EQ(t.text(4, 1, 28), "Is it really that difficult?");
}

TEST(HelpBrowser, NineLeavesForAFreshMainMenuFromEitherCaseOfH) {
    for (char h : {'h', 'H'}) {
        Scenario s;
        s.answer("m");
        for (const KeyText& k :
             {KeyText(1, h), KeyText("3"), F10, KeyText(" "), KeyText(" "), UP, KeyText("9")})
            s.after(100_h).press(k);
        s.runMenu(infoActions());
        EXPECT_EQ(s.screen(), mainMenuScreen()) << h;
    }
    // Still the menu loop: a later key of the main menu is acted on.
    Scenario s;
    s.answer("m").after(100_h).press('h').after(100_h).press('9').after(100_h).press('a');
    s.runMenu(infoActions());
    EXPECT_EQ(s.text(23, 23, 25), "Press any key to continue");
}

}  // namespace
}  // namespace tvx::test
