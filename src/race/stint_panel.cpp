/*
 * Draws the own kart's stint figures around the banner. Each draw reads the clock once, has a
 * status worked out from the rules, stops and flag, and turns that status into short texts at
 * fixed places on rows 1 and 2. Warnings exist as a word and as a text, both chosen from the same
 * status.
 */
#include "race/stint_panel.h"

#include "core/characters.h"
#include "core/time_text.h"
#include "race/race_report.h"
#include "race/team_rules.h"

namespace tvx {

namespace {

constexpr int kLeftWidth = 25;    // columns 1..25, left of the banner
constexpr int kRightColumn = 52;  // columns 52..80 on row 1, right of the banner
constexpr int kRow2Right = 42;    // row 2's banner ends at column 40

std::string fitted(const std::string& text, int width) { return fittedTo(text, width); }

// Cuts before padding, so the blank count cannot go below zero: 15 characters in a width of 39 get
// 24 blanks in front.
std::string rightAligned(const std::string& text, int width) {
    const std::string t = firstCharacters(text, width);
    const int n = characterCount(t);
    return std::string(static_cast<std::size_t>(width - n), ' ') + t;
}

// Driver numbers count from 1; a number outside the list, 0 included, gives an empty name.
std::string driverName(const TeamRules& rules, int driver) {
    if (driver < 1 || driver > static_cast<int>(rules.drivers.size())) return "";
    return rules.drivers[static_cast<std::size_t>(driver) - 1];
}

// Minutes and seconds with no leading blank.
std::string duration(Hundredths d) {
    std::string t = timeText(d, 0);
    return t.substr(t.find_first_not_of(' '));
}

// A time against its limit: "12:34/38:00", the time right-aligned in six columns.
std::string against(Hundredths value, Hundredths limit) {
    // "12:34" has five characters and gets one blank, which keeps the digits from shifting when
    // the minutes grow to three places. A zero limit means none is set, so no slash follows.
    std::string t = duration(value);
    if (t.size() < 6) t.insert(0, 6 - t.size(), ' ');
    if (limit != Hundredths{}) t += "/" + duration(limit);
    return t;
}

}  // namespace

// A marked stop alone keeps the panel up, even with every rule cleared.
bool stintPanelShown(const SessionState& s) {
    return s.sessionFormat == FormatId::Race && (s.teamRules.any() || !s.record.stops.empty());
}

int driverGoingOut(const StintStatus& st, int chosen) {
    return chosen != 0 ? chosen : st.driverNext;
}

// The order of the tests is the priority when several hold, and it must match that of
// stintWarningText, or the word returned would name another warning than the one on screen.
const char* stintWarningWord(const StintStatus& st) {
    if (st.stopTooShort) return "stopTooShort";
    if (st.stintOver) return "stintOver";
    if (st.stintLimitNear) return "stintLimitNear";
    if (st.pitLaneClosed) return "pitLaneClosed";
    return "";
}

std::string stintWarningText(const StintStatus& st) {
    if (st.stopTooShort) return "PIT UNDER THE SHORTEST STOP";
    if (st.stintOver) return "STINT OVER ITS LIMIT";
    if (st.stintLimitNear) {
        // Whole seconds rounded up: it never reads 0:00 before the limit.
        return "STINT LIMIT IN " + duration(upToSecond(st.stintLimitIn));
    }
    if (st.pitLaneClosed) return "PIT LANE CLOSED";
    return "";
}

std::string drawStintPanel(Context& ctx) {
    const SessionState& s = ctx.state;
    if (!stintPanelShown(s)) return {};
    const TeamRules& r = s.teamRules;
    const Hundredths now = ctx.clock();
    const StintStatus st =
        stintStatus(r, s.greenFlagTime, s.raceEnd(), s.record.stops, now, ownFlag(s, raceLaps()));
    Console& con = ctx.con;
    const int row = con.cursorRow(), column = con.cursorColumn();

    std::string left1, left2, right1;
    if (st.stint == 0) {
        left1 = "TEAM RULES SET";
    } else if (st.inPits) {
        left1 = "PIT" + against(st.pitTime, r.shortestStop);
        const std::string next = driverName(r, driverGoingOut(st, s.pitDriverChosen));
        if (!next.empty()) left1 += " >" + next;
    } else {
        // Name and time take 14 columns, which leaves 11 of the 25 for the slash and the limit.
        left1 = fitted(driverName(r, st.driver), 8) + against(st.stintTime, r.longestStint);
    }
    left2 = "STOPS " + std::to_string(st.stopsMade);
    if (st.stopsRequired > 0) left2 += "/" + std::to_string(st.stopsRequired);
    if (st.fitStint) left2 += "  FIT " + duration(*st.fitStint);
    if (st.flag) right1 = "CHEQUERED FLAG " + clockTextOf(*st.flag);
    else if (st.nextStopBy) right1 = "NEXT STOP BY " + clockTextOf(*st.nextStopBy);

    con.writeAt(1, 1, fitted(left1, kLeftWidth));
    con.writeAt(2, 1, fitted(left2, kLeftWidth));
    // An empty text still writes 29 blanks (columns 52 to 80), wiping a notice that no longer
    // applies.
    con.writeAt(1, kRightColumn, rightAligned(right1, kColumns - kRightColumn + 1));
    std::string warning = stintWarningText(st);
    const int width = kColumns - kRow2Right + 1;
    const std::string right2 = rightAligned(warning, width);
    con.writeAt(2, kRow2Right, right2);
    if (!warning.empty()) {
        Page& page = con.page();
        // Only the warning's own cells are reversed, not the padding: "PIT LANE CLOSED" has 15
        // characters, so columns 66 to 80.
        for (int c = kColumns - characterCount(warning) + 1; c <= kColumns; ++c) {
            Cell cell = page.cell(2, c);
            cell.reverse = true;
            page.setCell(2, c, cell);
        }
    }
    // The panel is drawn in the middle of other screen work, so the cursor goes back where the
    // caller had it.
    con.moveCursor(row, column);
    // The word, not the text: the race screen rings the bell when this value changes, and the
    // countdown's text changes every second.
    return stintWarningWord(st);
}

}  // namespace tvx
