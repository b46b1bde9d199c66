/*
 * Tests how a page with rows 1 to 25 is shown on a terminal of 24 rows, and what is shown when the
 * terminal is smaller still. rowLeftOut chooses the row to drop from the page's content and
 * cursor, and hostRowOf maps the remaining rows onto the host. hostTooSmall draws the line below
 * which tooSmallNotice supplies the text instead, itself cut to the size at hand.
 */
#include "core/host_screen.h"

#include <gtest/gtest.h>

#include "core/characters.h"

namespace tvx {
namespace {

// A page with text on the given rows, the cursor at (cursorRow, 1).
Page pageWith(std::initializer_list<int> rows, int cursorRow) {
    Page page;
    // One character is enough to make a row count as written; the rows not listed stay blank.
    for (int r : rows) page.setCell(r, 5, Cell{U'x', false});
    page.moveCursor(cursorRow, 1);
    return page;
}

// Leaves no blank row to drop, which forces the choice onto a written one.
Page allRowsWritten(int cursorRow) {
    Page page;
    for (int r = 1; r <= kRows; ++r) page.setCell(r, 1, Cell{U'x', false});
    page.moveCursor(cursorRow, 1);
    return page;
}

// The expected rows follow an order of preference: row 3 if it is blank and without the cursor,
// then row 25 on the same terms, then the first such row from the top. With every row written, row
// 1 goes, or row 2 when the cursor is on row 1.
TEST(HostScreen, RowLeftOutOnTwentyFourRows) {
    struct Case {
        const char* what;
        Page page;
        int leftOut;
    };
    Page reverseBlank = pageWith({1, 2, 3}, 10);
    // Without this cell row 25 would be blank and be the one left out; with it the choice moves on
    // to row 4.
    reverseBlank.setCell(kRows, 80, Cell{U' ', true});  // a label shown in reverse video
    Page cursorOnBlankThree = pageWith({1, 2}, 3);
    const Case cases[] = {
        {"a menu: banner, blank row 3, no label line", pageWith({1, 2, 13, 22}, 23), 3},
        {"a timing screen: row 3 blank, label line shown", pageWith({1, 2, 4, 5, 24, 25}, 5), 3},
        {"a scrolled question, label line hidden", pageWith({1, 2, 3, 4, 24}, 24), 25},
        {"row 3 written and the label line shown", pageWith({1, 2, 3, 4, 5, 25}, 5), 6},
        {"a reverse-video blank is not blank", reverseBlank, 4},
        {"the cursor's row stays, however blank", cursorOnBlankThree, 25},
        {"every row written: the top row goes", allRowsWritten(12), 1},
        {"every row written, the cursor on row 1", allRowsWritten(1), 2},
    };
    for (const Case& c : cases) EXPECT_EQ(rowLeftOut(c.page), c.leftOut) << c.what;
}

// Rows above the gap keep their number, the row left out maps to 0 and those below move up by one,
// so 24 becomes 23 when row 3 is out. A left-out row of 0 means that none is dropped.
TEST(HostScreen, HostRowsCloseUpOverTheRowLeftOut) {
    const int cases[][3] = {
        // row, left out, host row
        {2, 3, 2},   {3, 3, 0}, {4, 3, 3}, {24, 3, 23}, {25, 3, 24}, {24, 25, 24},
        {25, 25, 0}, {1, 1, 0}, {2, 1, 1}, {25, 0, 25}, {3, 0, 3},
    };
    for (const auto& [row, leftOut, host] : cases)
        EXPECT_EQ(hostRowOf(row, leftOut), host) << "row " << row << ", left out " << leftOut;
}

// 80 by 24 itself is enough. Falling short in one direction is too small, even with room to spare
// in the other.
TEST(HostScreen, TooSmallBelowEightyByTwentyFour) {
    EXPECT_FALSE(hostTooSmall(80, 24));
    EXPECT_FALSE(hostTooSmall(120, 50));
    EXPECT_TRUE(hostTooSmall(80, 23));
    EXPECT_TRUE(hostTooSmall(79, 25));
}

// Ends each line with a line feed, so that a search for text between two line feeds matches whole
// lines.
std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

TEST(HostScreen, NoticeSaysTheSizeHowToGrowAndThatEscQuits) {
    const std::vector<std::string> full = tooSmallNotice(80, 20, 0);
    // Stops the test here if there are fewer lines, before full[1] is read.
    ASSERT_GE(full.size(), 2u);
    EXPECT_EQ(full[0], "Enlarge the terminal to at least 80 x 24 (now 80 x 20).");
    EXPECT_EQ(full[1], "Esc quits. Keys typed now are dropped.");
    // Each command whole on a line of its own, to be typed as it stands.
    const std::string text = joined(full);
    for (const char* line :
         {"\n  xterm -geometry 80x25\n", "\n  gnome-terminal --geometry=80x25\n",
          "\n  in tmux: tmux resize-window -x 80 -y 25\n", "\nTiming goes on meanwhile."})
        EXPECT_NE(text.find(line), std::string::npos) << text;
    // The third argument is the number of keys dropped so far; at 0 the sentence leaves the count
    // out.
    EXPECT_EQ(tooSmallNotice(80, 20, 3)[1], "Esc quits. Keys typed now are dropped (3 so far).");
}

// Goes down to a single cell, where the notice must still keep within one row and one column.
TEST(HostScreen, NoticeFitsEverySize) {
    const int sizes[][2] = {{79, 25}, {60, 4}, {40, 12}, {30, 6}, {12, 3}, {1, 1}, {200, 2}};
    for (const auto& [columns, rows] : sizes) {
        const std::vector<std::string> lines = tooSmallNotice(columns, rows, 12);
        EXPECT_LE(static_cast<int>(lines.size()), rows) << columns << "x" << rows;
        for (const std::string& line : lines)
            EXPECT_LE(characterCount(line), columns) << columns << "x" << rows << ": " << line;
        // Short of rows, the blank rows go before any words do; the size and Esc come first.
        if (lines.size() < tooSmallNotice(columns, 100, 12).size()) {
            // The same width with 100 rows gives the uncut notice; fewer lines than that means
            // this one was shortened.
            for (const std::string& line : lines)
                EXPECT_FALSE(line.empty()) << columns << "x" << rows;
        }
        // The size line takes about 55 characters, so from 60 columns on it fills one row and Esc
        // comes second. Narrower terminals wrap it, and the position of Esc is not tested there.
        if (columns >= 60 && rows >= 2) {
            EXPECT_EQ(lines[1].substr(0, 10), "Esc quits.") << columns << "x" << rows;
        }
    }
}

}  // namespace
}  // namespace tvx
