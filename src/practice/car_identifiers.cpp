#include "practice/car_identifiers.h"

#include "practice/practice_screen.h"
#include "session/banner.h"

namespace tvx {

namespace {

constexpr const char* kLabels[] = {
    "", "    Car One  ", "    Car Two  ", "  Car Three  ", "   Car Four  ", "   Car Five  "};
constexpr const char* kMenu[] = {"  PRESS KEY TO SELECT",
                                 "  (1)  Car One Identifier",
                                 "  (2)  Car Two Identifier",
                                 "  (3)  Car Three Identifier",
                                 "  (4)  Car Four Identifier",
                                 "  (5)  Car Five Identifier",
                                 "  (6)  ",
                                 "  (7)  ",
                                 "  (8)  ",
                                 "  (9)  CONTINUE"};
constexpr const char* kPrompts[] = {"",
                                    "  Car One Identifier =",
                                    "  Car Two Identifier =",
                                    "  Car Three Identifier =",
                                    "  Car Four Identifier =",
                                    "  Car Five Identifier ="};

// The entry screen, redrawn after every key, until 9 is pressed.
void enterCarIdentifiers(Context& ctx) {
    Console& con = ctx.con;
    for (;;) {
        con.clearScreen();
        drawBanner(con);
        showCarIdentifiers(ctx);
        con.moveCursor(13, 1);
        for (const char* line : kMenu) con.writeLine(line);
        int digit = con.waitForDigitKey();
        if (digit >= 1 && digit <= 5) {
            con.moveCursor(10, 1);
            ctx.state.carName[digit] = con.askText(kPrompts[digit]);
        }
        if (digit == 9) return;
    }
}

}  // namespace

void showCarIdentifiers(Context& ctx) {
    ctx.con.moveCursor(4, 1);
    // A long identifier is kept whole; its row shows what fits.
    for (int k = 1; k <= 5; ++k) ctx.con.writeLineFitted(kLabels[k] + ctx.state.carName[k]);
}

void runPracticeFormat(Context& ctx) {
    enterCarIdentifiers(ctx);
    runPracticeScreen(ctx);
}

}  // namespace tvx
