/*
 * Runs the page on which the team's rules are shown and edited, and formats those rules for the
 * page and the reports. Each pass of the menu loop redraws the page from the session state, asks
 * for one choice, writes the answers straight into that state and then signals the change.
 * Durations are typed in minutes and kept in hundredths of a second, with zero standing for no
 * rule.
 */
#include "race/team_rules.h"

#include <cmath>
#include <optional>
#include <vector>

#include "core/characters.h"
#include "core/time_text.h"
#include "session/banner.h"

namespace tvx {

namespace {

// Printed from row 13, below the prompt row 11, where the questions are asked under the listed
// rules.
constexpr const char* kMenu[] = {"  PRESS KEY TO SELECT",
                                 "  (1)  Drivers in their planned order",
                                 "  (2)  Longest and shortest stint",
                                 "  (3)  Shortest pit stop",
                                 "  (4)  Compulsory pit stops",
                                 "  (5)  Least and most driving time per driver",
                                 "  (6)  Pit lane closed after the start and before the end",
                                 "  (7)  Clear every rule",
                                 "  (8)  ",
                                 "  (9)  CONTINUE"};

constexpr int kLongestDriverName = 8;          // as the race screen shows a name
constexpr double kLongestRuleMinutes = 99999;  // the longest session the menu takes

// The test is written as a negated range so that a NaN, which fails every comparison, is refused
// too. It comes before the cast, which keeps the value within range. One minute is 6000
// hundredths, so 1.5 becomes 9000, or 1:30.
std::optional<Hundredths> minutesOf(double m) {
    if (!(m >= 0 && m <= kLongestRuleMinutes)) return std::nullopt;
    return Hundredths{static_cast<Hundredths::rep>(std::round(m * 6000))};
}

// A duration in minutes (decimals allowed), 0 for none.
Hundredths askMinutes(Console& con, std::string_view prompt) {
    con.moveCursor(11, 1);
    const double m = con.askNumber(
        prompt, [](double x) { return minutesOf(x).has_value(); },
        "Redo from start (0 for none, or minutes up to 99999)");
    // Relies on askNumber handing back only a number its check accepted; otherwise the optional
    // would be empty here.
    return *minutesOf(m);
}

// The same, asked again while it is below `least`.
Hundredths askMinutesAtLeast(Console& con, std::string_view prompt, Hundredths least) {
    con.moveCursor(11, 1);
    const double m = con.askNumber(
        prompt,
        [least](double x) {
            // Compares the rounded durations, not the typed minutes. With a least of 30 minutes
            // (180000), 20 is refused, 30 passes, and 0 passes as "no rule".
            const auto d = minutesOf(x);
            return d && (*d == Hundredths{} || *d >= least);
        },
        "Redo from start (0 for none, or no less than the least)");
    return *minutesOf(m);
}

// Replaces the whole list: the old names go first, so pressing Enter at the first question leaves
// no drivers. The questions also end by themselves once kMaxDrivers names are in.
void askDrivers(Console& con, TeamRules& r) {
    r.drivers.clear();
    std::string refusal;
    while (r.drivers.size() < TeamRules::kMaxDrivers) {
        // Blanks the menu and the last question with its answer before asking again; row 10 then
        // holds the refusal, if there is one.
        for (int row = 10; row <= 24; ++row) con.writeAt(row, 1, std::string(kColumns, ' '));
        con.writeAt(10, 1, refusal);
        con.moveCursor(11, 1);
        const std::string prompt = "  Driver " + std::to_string(r.drivers.size() + 1) +
                                   " (Enter alone when there are no more) =";
        std::string name = con.askText(prompt);
        if (name.empty()) return;
        refusal.clear();
        // Counted in characters because size() would count bytes and refuse short names with
        // multi-byte letters.
        if (characterCount(name) > kLongestDriverName) {
            refusal = "  Redo from start (a name of at most 8 characters)";
            // Nothing was added, so the same driver number is asked for again.
            continue;
        }
        // The position in this list, counted from 1, is the driver's number: the digit typed in
        // the pits and the lookup in the stint panel both depend on this order.
        r.drivers.push_back(std::move(name));
    }
}

void showRules(Console& con, const TeamRules& rules) {
    con.moveCursor(4, 1);
    con.writeLineFitted("  TEAM RULES OF THE OWN KART (ENDURANCE)");
    for (const std::string& line : teamRulesLines(rules)) con.writeLineFitted("  " + line);
}

}  // namespace

std::string ruleText(Hundredths d) {
    if (d == Hundredths{}) return "none";
    const std::string t = timeText(d, 0);
    return t.substr(t.find_first_not_of(' '));
}

// Gives six lines whatever is set, with "none" in place of missing values. The page and the race
// reports share them, so a change of wording here shows in both.
std::vector<std::string> teamRulesLines(const TeamRules& r) {
    std::string drivers;
    for (const std::string& name : r.drivers) drivers += (drivers.empty() ? "" : ", ") + name;
    return {
        "Drivers            " + (drivers.empty() ? std::string("none named") : drivers),
        "Stint              longest " + ruleText(r.longestStint) + ", shortest " +
            ruleText(r.shortestStint),
        "Shortest pit stop  " + ruleText(r.shortestStop),
        "Compulsory stops   " +
            (r.compulsoryStops == 0 ? std::string("none") : std::to_string(r.compulsoryStops)),
        "Driving per driver at least " + ruleText(r.minDriving) + ", at most " +
            ruleText(r.maxDriving),
        "Pit lane closed    " + ruleText(r.closedAtStart) + " after the start, " +
            ruleText(r.closedAtEnd) + " before the end",
    };
}

void runTeamRules(Context& ctx) {
    Console& con = ctx.con;
    // A reference into the session state: an answer takes effect as soon as it is assigned, with
    // no confirming step at the end.
    TeamRules& r = ctx.state.teamRules;
    for (;;) {
        con.clearScreen();
        drawBanner(con);
        showRules(con, r);
        con.moveCursor(13, 1);
        for (const char* line : kMenu) con.writeLine(line);
        const int digit = con.waitForDigitKey();
        switch (digit) {
            case 1: askDrivers(con, r); break;
            case 2:
                r.longestStint = askMinutes(con, "  Longest stint in minutes (0 for none) =");
                // Cleared before the second question, so that an old shortest stint does not stand
                // above a new, lower longest one while the answer is awaited.
                r.shortestStint = Hundredths{};
                if (r.longestStint != Hundredths{}) {
                    // The shortest may not pass the longest.
                    con.moveCursor(11, 1);
                    const Hundredths longest = r.longestStint;
                    const double m = con.askNumber(
                        "  Shortest stint in minutes (0 for none) =",
                        [longest](double x) {
                            const auto d = minutesOf(x);
                            // Equal is allowed. With a longest stint of 38 minutes (228000), 40
                            // (240000) is asked again, while 0 always fits.
                            return d && *d <= longest;
                        },
                        "Redo from start (0 for none, or no more than the longest stint)");
                    r.shortestStint = *minutesOf(m);
                } else {
                    // With no longest stint there is nothing to compare with, so the general limit
                    // on minutes is the only one.
                    r.shortestStint = askMinutes(con, "  Shortest stint in minutes (0 for none) =");
                }
                break;
            case 3:
                r.shortestStop = askMinutes(con, "  Shortest pit stop in minutes (0 for none) =");
                break;
            case 4: {
                con.moveCursor(11, 1);
                const double n = con.askNumber(
                    "  Compulsory pit stops (0 for none) =",
                    [](double x) { return x >= 0 && x <= 999 && x == std::floor(x); },
                    "Redo from start (a whole number from 0 to 999)");
                r.compulsoryStops = static_cast<int>(n);
                break;
            }
            case 5:
                r.minDriving =
                    askMinutes(con, "  Least driving time per driver in minutes (0 for none) =");
                // Asked second because its check needs the new least time; 0 still passes and
                // means no upper limit.
                r.maxDriving = askMinutesAtLeast(
                    con, "  Most driving time per driver in minutes (0 for none) =", r.minDriving);
                break;
            case 6:
                r.closedAtStart =
                    askMinutes(con, "  Pit lane closed after the start, in minutes (0 for none) =");
                r.closedAtEnd =
                    askMinutes(con, "  Pit lane closed before the end, in minutes (0 for none) =");
                break;
            // Assigning a fresh value also empties the driver list, not only the times.
            case 7: r = TeamRules{}; break;
            case 9: return;
            // Here continue belongs to the for loop: another digit redraws the page and skips the
            // change signal below.
            default: continue;
        }
        // Reached after each handled choice except 9, even when the answers equal the old ones.
        ctx.events->settingChanged(ctx.state, MenuSetting::TeamRules);
    }
}

}  // namespace tvx
