#include "shell/main_menu.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "replay/session_formats.h"
#include "replay/session_laps.h"
#include "session/banner.h"
#include "session/report.h"
#include "session/session_screen.h"

namespace tvx {

namespace {

std::string menuRow(std::string left, std::string_view right, std::size_t rightColumn = 43) {
    if (!right.empty()) {
        left.resize(rightColumn - 1, ' ');
        left += right;
    }
    return left;
}

// The answer to a session length beyond kLongestSession (either way from zero).
constexpr std::string_view kSessionTooLong =
    "Redo from start (the longest session is 99999 minutes 59 seconds)";

// Minutes as entered to hundredths of a second; nothing for a session so long that its time
// remaining could not show on row 24.
std::optional<Hundredths> sessionLengthOf(double minutes) {
    const double h = std::round(minutes * static_cast<double>(Hundredths{Minutes{1}}.count()));
    if (!(std::fabs(h) <= static_cast<double>(kLongestSession.count()))) return std::nullopt;
    return Hundredths{static_cast<Hundredths::rep>(h)};
}

void askSessionLength(Context& ctx) {
    SessionState& s = ctx.state;
    ctx.con.moveCursor(10, 4);
    s.raceMinutes = ctx.con.askNumber(
        "Enter race duration in minutes", [](double m) { return sessionLengthOf(m).has_value(); },
        kSessionTooLong);
    s.raceLength = *sessionLengthOf(s.raceMinutes);
    // A session clock already started ends the new length after its green flag.
    if (s.greenFlagTime != Hundredths{}) s.raceEndTime = s.greenFlagTime + s.raceLength;
    ctx.events->settingChanged(s, MenuSetting::SessionLength);
    redrawMenuScreen(ctx.con);
}

void askTrackLength(Context& ctx) {
    ctx.con.moveCursor(10, 4);
    ctx.state.trackLength =
        ctx.con.askNumber(ctx.state.unitsSign == -1 ? "Enter track length in miles"
                                                    : "Enter track length in kilometers");
    ctx.events->settingChanged(ctx.state, MenuSetting::TrackLength);
    redrawMenuScreen(ctx.con);
}

}  // namespace

void drawStartUpNotice(Console& con, std::string_view notice) {
    if (notice.empty()) return;
    std::vector<std::string_view> lines;
    for (std::size_t at = 0;;) {
        std::size_t end = notice.find('\n', at);
        lines.push_back(notice.substr(at, end == std::string_view::npos ? end : end - at));
        if (end == std::string_view::npos) break;
        at = end + 1;
    }
    // Rows 8 and 9, and upwards from row 7 for more, up to row 4 under the banner.
    const std::size_t shown = std::min<std::size_t>(lines.size(), 6);
    int row = shown <= 2 ? 8 : 10 - static_cast<int>(shown);
    for (std::size_t i = 0; i < shown; ++i) {
        con.moveCursor(row++, 1);
        con.writeLineFitted(lines[i]);
    }
}

void askUnits(Context& ctx, std::string_view notice) {
    SessionState& s = ctx.state;
    while (s.unitsSign != 1 && s.unitsSign != -1) {
        ctx.con.clearScreen();
        drawBanner(ctx.con);
        drawStartUpNotice(ctx.con, notice);
        ctx.con.moveCursor(10, 1);
        std::string answer = ctx.con.askText("  ENTER 'm' FOR METRIC OR 'i' FOR ENGLISH?");
        char first = answer.empty() ? '\0' : answer[0];
        if (first == 'M' || first == 'm') s.unitsSign = 1;
        if (first == 'I' || first == 'i') s.unitsSign = -1;
    }
}

MenuActions::Action& MenuActions::screen(FormatId f) {
    return screens_.at(static_cast<std::size_t>(f));
}
MenuActions::Action& MenuActions::report(FormatId f) {
    return reports_.at(static_cast<std::size_t>(f));
}
const MenuActions::Action& MenuActions::screen(FormatId f) const {
    return screens_.at(static_cast<std::size_t>(f));
}
const MenuActions::Action& MenuActions::report(FormatId f) const {
    return reports_.at(static_cast<std::size_t>(f));
}

void storeStartUpValues(SessionState& s) {
    s.quitConfirmed = 0;
    s.slotColumn = {0, 6, 21, 37, 53, 69};
    s.splitColumn = {0, 6, 30, 60};
    s.raceMinutes = 45;
    s.raceLength = *sessionLengthOf(s.raceMinutes);
    s.nextRow[1] = s.nextRow[3] = s.nextRow[5] = 5;
    s.nextRow[2] = s.nextRow[4] = 4;
}

void drawMainMenu(Console& con) {
    con.moveCursor(13, 1);
    con.writeLine("  PRESS KEY TO SELECT");
    con.writeLine("  (1)  FORMAT 1:  Leader--Split--Racer--Split--Follower");
    con.writeLine("  (2)  FORMAT 2:  Racer--Racer--Racer--Racer--Racer");
    con.writeLine("  (3)  FORMAT 3:  Split Lap Times - Racer////Racer////Racer////");
    con.writeLine("  (4)  TEAM RULES (ENDURANCE)");
    con.writeLine(menuRow("  (5)", "(A)  ABOUT"));
    con.writeLine(menuRow("  (6)  DURATION OF RACE", "(C)  CONTACTING THE AUTHOR"));
    con.writeLine(menuRow("  (7)  TRACK LENGTH", "(H)  HELP FILE"));
    con.writeLine(menuRow("  (8)  SAVE DATA TO FILE", "(R)  REGISTERING"));
    con.writeLine(menuRow("", "(ESC)  QUIT", 42));
}

namespace {

void writeKeepingCursor(Console& con, int row, const std::string& text) {
    const int cursorRow = con.cursorRow(), cursorColumn = con.cursorColumn();
    con.writeAt(row, 1, text);
    con.moveCursor(cursorRow, cursorColumn);
}

}  // namespace

void runMenuActivity(const MenuActions::Action& action, Context& ctx) {
    if (!action) return;
    action(ctx);
    redrawMenuScreen(ctx.con);
    if (ctx.lastSave) {
        // Key 8 wrote its report: where, and the laps of the format it was of.
        const SessionFormat* format = sessionFormat(ctx.state.modeTag);
        const int laps = format ? totalLaps(kartLaps(ctx.state, *format)) : 0;
        ctx.menuNote = {ctx.lastSave->row, savedRow(ctx.lastSave->path, laps)};
        ctx.lastSave.reset();
    }
    // The note stands until the next key (see runMenuLoop).
    if (ctx.menuNote) writeKeepingCursor(ctx.con, ctx.menuNote->first, ctx.menuNote->second);
}

void redrawMenuScreen(Console& con) {
    con.clearScreen();
    drawBanner(con);
    drawMainMenu(con);
}

void confirmQuit(Context& ctx) {
    ctx.con.moveCursor(10, 1);
    ctx.con.writeLine("  Has data been saved?");
    std::string answer = ctx.con.askText("  Really want to quit (Y/N)");
    ctx.state.quitConfirmed = (answer == "Y" || answer == "y") ? 1 : 0;
    if (ctx.state.quitConfirmed == 0) return;
    // Presses the journal still holds back (a full disk) would go with the program: one more
    // try, then the operator is told before they are lost.
    (void)ctx.events->takeNotice();
    if (ctx.events->statusMark().empty()) return;
    ctx.con.writeLine("  The journal has not taken every press yet (J!): quitting loses them.");
    answer = ctx.con.askText("  Quit all the same (Y/N)");
    ctx.state.quitConfirmed = (answer == "Y" || answer == "y") ? 1 : 0;
}

void runMainMenu(Context& ctx, const MenuActions& actions) {
    storeStartUpValues(ctx.state);
    askUnits(ctx);
    runMenuLoop(ctx, actions);
}

void runMenuLoop(Context& ctx, const MenuActions& actions) {
    SessionState& s = ctx.state;
    redrawMenuScreen(ctx.con);
    for (;;) {
        ctx.events->atMenu(s);
        KeyText key = ctx.con.waitAnyKey();
        if (ctx.menuNote) {
            // A note of the last activity goes with the next key, before anything is asked.
            writeKeepingCursor(ctx.con, ctx.menuNote->first, std::string(kColumns, ' '));
            ctx.menuNote.reset();
        }
        if (key.size() != 1) continue;  // function and cursor keys do nothing here
        char c = key[0];
        switch (c) {
            case '1':
            case '2':
            case '3':
                if (const SessionFormat* f = formatOfMenuKey(c); f && actions.screen(f->id)) {
                    s.modeTag = f->name;
                    runMenuActivity(actions.screen(f->id), ctx);
                }
                break;
            case '4': runMenuActivity(actions.teamRules, ctx); break;
            case '6': askSessionLength(ctx); break;
            case '7': askTrackLength(ctx); break;
            case '8':
                if (const SessionFormat* f = sessionFormat(s.modeTag))
                    runMenuActivity(actions.report(f->id), ctx);
                break;
            case 'A':
            case 'a': runMenuActivity(actions.about, ctx); break;
            case 'C':
            case 'c': runMenuActivity(actions.contact, ctx); break;
            case 'H':
            case 'h': runMenuActivity(actions.help, ctx); break;
            case 'R':
            case 'r': runMenuActivity(actions.registering, ctx); break;
            case keys::kEscape:
                confirmQuit(ctx);
                if (s.quitConfirmed != 0) {
                    ctx.events->quitConfirmed();
                    ctx.con.hideKeyLine();
                    ctx.con.clearScreen();
                    ctx.con.terminal().show(ctx.con.page());
                    return;
                }
                redrawMenuScreen(ctx.con);
                break;
            default: break;
        }
    }
}

}  // namespace tvx
