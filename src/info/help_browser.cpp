#include "info/help_browser.h"

#include "info/help_text.h"
#include "session/banner.h"

namespace tvx {

void drawHelpMenu(Console& con) {
    con.moveCursor(13, 1);
    con.writeLine("  PRESS KEY TO SELECT");
    con.writeLine("  (1)  What this software does...");
    con.writeLine("  (2)  How to make it do that...");
    con.writeLine("  (3)  Format 1 Operation");
    con.writeLine("  (4)  Format 2 Operation");
    con.writeLine("  (5)  Format 3 Operation");
    con.writeLine("  (6)  Parting thoughts...");
    con.writeLine("  (7)  ");
    con.writeLine("  (8)  ");
    con.writeLine("  (9)  Exit Help");
}

void showHelpPage(Context& ctx, int n) {
    Console& con = ctx.con;
    for (const HelpScreen& screen : helpPage(n)) {
        con.clearScreen();
        drawBanner(con);
        con.moveCursor(4, 1);
        for (const std::string& line : screen.lines) con.writeLine(line);
        con.moveCursor(23, 23);
        con.writeLine(screen.prompt);
        con.waitAnyKey();
    }
    con.clearScreen();
    drawBanner(con);
    drawHelpMenu(con);
}

void runHelpBrowser(Context& ctx) {
    Console& con = ctx.con;
    con.clearScreen();
    bool leave = false;
    while (!leave) {
        // After a page the same text is already there; drawing it again changes nothing.
        drawBanner(con);
        drawHelpMenu(con);
        int d = con.waitForDigitKey();
        if (d >= 1 && d <= kHelpPages) showHelpPage(ctx, d);
        if (d == 9) leave = true;
        // A second key pressed with the one that ended a page is dropped, not taken as a choice.
        con.keyboard().pump();
        con.keyboard().dropKey();
    }
}

}  // namespace tvx
