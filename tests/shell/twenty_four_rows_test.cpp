// Every screen of the program as a terminal of 24 rows shows it: one row of the page is left
// out, and no text may go with it.
#include <gtest/gtest.h>

#include <set>

#include "core/host_screen.h"
#include "shell/program.h"
#include "support/scenario.h"

namespace tvx::test {
namespace {

bool blank(const Page& page, int row) { return page.rowText(row) == std::string(kColumns, ' '); }

TEST(TwentyFourRows, NoScreenLosesTextAndRowThreeGoesWhileBlank) {
    Scenario s{secs(36000)};
    std::set<std::string> leftOutWhileRowThreeWritten;
    int frames = 0;
    s.term.onShow([&](const Page& page) {
        ++frames;
        const int out = rowLeftOut(page);
        EXPECT_TRUE(blank(page, out) && page.cursorRow() != out) << "row " << out << " left out:\n"
                                                                 << page.rowText(out);
        if (blank(page, 3) && page.cursorRow() != 3) {
            EXPECT_EQ(out, 3) << page.rowText(1);
        } else {
            leftOutWhileRowThreeWritten.insert(std::to_string(out));
        }
    });
    // Each key a second after the one before, so that the program shows the page it waits on.
    auto key = [&s](auto k) { s.after(secs(1)).press(k); };
    s.answer("m");
    // The information pages: every screen of every help page, then about, contact, registering.
    key('h');
    for (char page = '1'; page <= '6'; ++page) {
        key(page);
        for (int screen = 0; screen < 8; ++screen) key('x');
    }
    for (char k : {'9', 'a', 'x', 'c', 'x', 'r', 'x'}) key(k);
    // The three timing screens and their set-up screens, with laps timed on each.
    s.at(secs(36010)).press('1').after(secs(1)).press(F9).after(secs(1)).press(F5);
    for (int lap = 0; lap < 3; ++lap)
        s.after(secs(61)).press(F1).after(secs(2)).press(F2).after(secs(2)).press(F3);
    s.after(secs(5)).press(F10);
    key('2');
    key('1');
    s.after(secs(1)).answer("Blue");
    key('9');
    s.after(secs(1)).press(F9);
    for (int lap = 0; lap < 3; ++lap) s.after(secs(62)).press(F1).after(secs(1)).press(F2);
    s.after(secs(5)).press(F10);
    key('3');
    key('6');
    s.after(secs(1)).answer("3");
    key('9');
    key(F9);
    for (int mark = 0; mark < 4; ++mark) s.after(secs(20)).press(F1);
    s.after(secs(5)).press(F10);
    // A save, the session length, and a track length refused until the page has scrolled.
    key('8');
    s.after(secs(1)).answer("day.txt");
    key('6');
    s.after(secs(1)).answer("30");
    key('7');
    for (int refused = 0; refused < 9; ++refused) s.after(secs(1)).answer("x");
    s.after(secs(1)).answer("0.8");
    key(ESC);
    s.after(secs(1)).answer("n");
    s.after(secs(1)).wake();
    s.runMenu(programActions());

    EXPECT_GT(frames, 50);
    EXPECT_EQ(s.text(13, 1, 21), "  PRESS KEY TO SELECT");
    // The refused track lengths scrolled the page, with the label line hidden.
    EXPECT_EQ(leftOutWhileRowThreeWritten, std::set<std::string>{"25"});
}

}  // namespace
}  // namespace tvx::test
