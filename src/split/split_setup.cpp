#include "split/split_setup.h"

#include <cmath>
#include <string>

#include "core/output.h"
#include "session/banner.h"
#include "split/split_screen.h"

namespace tvx {

namespace {

const char* const kSetupMenu[] = {
    "  PRESS KEY TO SELECT",
    "  (1)  Car One Identifier",
    "  (2)  Car Two Identifier",
    "  (3)  Car Three Identifier",
    "  (4)  ",
    "  (5)  ",
    "  (6)  Number of intervals",
    "  (7)  ",
    "  (8)  ",
    "  (9)  CONTINUE",
};

void askIntervals(Context& ctx) {
    ctx.con.moveCursor(10, 1);
    ctx.con.writeLine("  Minimum = 2      Maximum = 9");
    double answer = ctx.con.askNumber("  Number of intervals =");
    ctx.state.intervalsPerLap = splitIntervalsFromAnswer(answer);
}

// A digit key of the set-up screen, or 0 for Escape; any other key is passed over.
int setupKey(Console& con) {
    for (;;) {
        KeyText k = con.waitAnyKey();
        if (k == keys::escape()) return 0;
        if (k.size() == 1 && k[0] >= '1' && k[0] <= '9') return k[0] - '0';
    }
}

void askIdentifier(Context& ctx, int kart, const char* prompt) {
    ctx.con.moveCursor(10, 1);
    ctx.state.carName[kart] = ctx.con.askText(prompt);
}

}  // namespace

int splitIntervalsFromAnswer(double answer) {
    if (answer > 9) answer = 9;
    if (answer < 2) answer = 2;
    // The timing screen counts whole intervals, so a fraction would never close a lap.
    return static_cast<int>(std::lround(answer));
}

void showSplitSetupValues(Context& ctx) {
    Console& con = ctx.con;
    const SessionState& s = ctx.state;
    con.moveCursor(4, 1);
    // A long identifier is kept whole; its row shows what fits.
    con.writeLineFitted("    Car One  " + s.carName[1]);
    con.writeLineFitted("    Car Two  " + s.carName[2]);
    con.writeLineFitted("  Car Three  " + s.carName[3]);
    con.writeLine();
    con.writeText("  Intervals  ");
    con.writeNumber(s.intervalsPerLap);
    con.writeLine();
}

bool runSplitSetup(Context& ctx) {
    bool done = false;
    while (!done) {
        ctx.con.clearScreen();
        drawBanner(ctx.con);
        showSplitSetupValues(ctx);
        ctx.con.moveCursor(13, 1);
        for (const char* line : kSetupMenu) ctx.con.writeLine(line);
        switch (setupKey(ctx.con)) {
            case 0: return false;
            case 1: askIdentifier(ctx, 1, "  Car One Identifier ="); break;
            case 2: askIdentifier(ctx, 2, "  Car Two Identifier ="); break;
            case 3: askIdentifier(ctx, 3, "  Car Three Identifier ="); break;
            case 6: askIntervals(ctx); break;
            case 9:
                // Without an interval count the question comes first; 9 must then be pressed again.
                if (ctx.state.intervalsPerLap > 0) {
                    done = true;
                } else {
                    askIntervals(ctx);
                }
                break;
            default: break;  // 4, 5, 7, 8: the screen is drawn again
        }
    }
    return true;
}

void runSplitFormat(Context& ctx) {
    if (runSplitSetup(ctx)) runSplitTiming(ctx);
}

}  // namespace tvx
