#include "info/info_pages.h"

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>

#include "session/banner.h"

namespace tvx {

namespace {

constexpr std::string_view kAnyKeyPrompt = "Press any key to continue";

constexpr std::string_view kName = "VELDO RACING";
constexpr std::string_view kStreet = "123 Example Pit Lane";
constexpr std::string_view kTown = "Anytown, ZZ 00000";
constexpr std::string_view kCountry = "Nowhereland";
constexpr std::string_view kWorkMail = "veldo.racing@example.com";
constexpr std::string_view kHomeMail = "veldo@example.org";
constexpr std::string_view kDropALine =
    "Drop me a line and let me know what you think about this software.";

// Why the brand line stands on every screen: on the About page with a greeting after it.
constexpr std::array<std::string_view, 3> kBrandLines = {
    "The \"Software by VELDO RACING\" line at the top of every screen is the",
    "price of free software: it costs you nothing, and it tells everyone looking",
    "over your shoulder in the pits where the timer came from.",
};
constexpr std::string_view kGreeting = "  Good racing to you!";

// Rows 4..18 of the About page; the brand lines follow.
constexpr std::array<std::string_view, 15> kAboutLines = {
    "This program keeps to plain text screens. It has no windows, no mouse and",
    "no menus that drop down: nothing that would make it bigger or slower than it",
    "needs to be. Every screen is drawn in plain characters, so it starts at once",
    "and runs well on the oldest laptop in the pits. The colours are plain for the",
    "same reason: at the track it runs on a laptop with a two-colour screen, often",
    "read in bright sunshine, and bright white on black is what stays readable",
    "there, so that is the only colour it uses.",
    "",
    "It was written because the lap timers on the market cost far more than a",
    "small team can spend. Laying out the columns of so many timers on one",
    "screen, so that every lap, split and running timer has its place and can be",
    "read at a glance, took the better part of a year. May it make your day at",
    "the track a little easier, and leave you free to watch your driver instead",
    "of a handful of stopwatches.",
    "",
};

constexpr std::array<std::string_view, 9> kRegisteringLines = {
    "This software is free, and it will stay free. All that is asked in return",
    "is that you register: send a short letter or e-mail to say that you use",
    "it, at which track and in which kind of racing. That is how the maker",
    "knows whether updates are worth making. Ideas for improvements are always",
    "welcome, and the best of them find their way into the next version. Every",
    "registered user is added to the users' list, is told when a new version",
    "is out, and hears of the other free programs written for the people who",
    "spend their weekends at the track. No money, no forms and no keys to type",
    "in: registering is nothing more than a letter, and nothing depends on it.",
};

std::string joined(std::initializer_list<std::string_view> parts) {
    std::string s;
    for (std::string_view p : parts) s += p;
    return s;
}

// The prompt on row 23 with a line end and the wait for any key.
void finishPage(Console& con) {
    con.moveCursor(23, 23);
    con.writeLine(kAnyKeyPrompt);
    con.waitAnyKey();
}

}  // namespace

void showAbout(Context& ctx) {
    Console& con = ctx.con;
    con.clearScreen();
    drawBanner(con);
    for (std::string_view line : kAboutLines) con.writeLine(line);
    con.writeLine(kBrandLines[0]);
    con.writeLine(kBrandLines[1]);
    con.writeLine(joined({kBrandLines[2], kGreeting}));
    finishPage(con);
}

void showContact(Context& ctx) {
    Console& con = ctx.con;
    con.clearScreen();
    drawBanner(con);
    con.writeLine("Email addresses:");
    con.writeLine();
    con.writeLine(joined({"work:  ", kWorkMail}));
    con.writeLine(joined({"home:  ", kHomeMail, "  (preferred)"}));
    con.writeLine();
    con.writeLine("World Wide Web:");
    con.writeLine();
    con.writeLine("work:  http://www.example.com/veldo-racing/");
    con.writeLine("home:  http://www.example.org/veldo/  (download site of my software)");
    con.writeLine("trailer:  http://www.example.net/pit-trailer/");
    con.writeLine();
    con.writeLine("Snailmail:");
    con.writeLine();
    con.writeLine(kName);
    con.writeLine(kStreet);
    con.writeLine(kTown);
    con.writeLine(kCountry);
    con.writeLine();
    con.writeLine(kDropALine);
    finishPage(con);
}

void showRegistering(Context& ctx) {
    Console& con = ctx.con;
    // Every row is padded wide enough to hide the menu text drawn underneath.
    constexpr std::size_t kCover = 72;
    auto padded = [&](std::string line = {}) {
        if (line.size() < kCover) line.resize(kCover, ' ');
        con.writeLine(line);
    };
    const std::string indent(12, ' ');  // lines the address up under the name
    drawBanner(con);
    for (std::string_view line : kRegisteringLines) padded(std::string(line));
    for (std::string_view line : kBrandLines) padded(std::string(line));
    padded();
    padded(joined({"Email addresses:  ", kHomeMail, " (preferred)  OR  ", kWorkMail}));
    padded();
    padded(joined({"Snailmail:  ", kName}));
    padded(joined({indent, kStreet}));
    padded(joined({indent, kTown, "  ", kCountry}));
    padded();
    padded(std::string(kDropALine));
    // Row 24 without a line end, so the screen does not scroll.
    con.moveCursor(24, 23);
    con.writeText(kAnyKeyPrompt);
    con.waitAnyKey();
}

}  // namespace tvx
