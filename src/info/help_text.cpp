#include "info/help_text.h"

#include <array>
#include <string_view>

namespace tvx {

namespace {

constexpr std::string_view kNext = kNextScreenPrompt;
constexpr std::string_view kContinue = kContinuePrompt;

// One screen's text, one line a row.
struct ScreenText {
    std::string_view text;
    std::string_view prompt;
};

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    for (;;) {
        std::size_t end = text.find('\n');
        lines.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos) return lines;
        text.remove_prefix(end + 1);
    }
}

// What this software does.
constexpr ScreenText kPage1[] = {
    {R"( What this software DOES

This software times laps. It was made for kart endurance races, but it serves
practice days and shorter sessions just as well, in three formats. Format 2
times up to five karts on their own, for practice. Format 3 is practice timing
of up to three karts with every lap broken into intervals, while the whole lap
is timed as well. Format 1 follows a race: the leader (or any kart you
choose), your own driver and the nearest pursuer (or any kart you choose),
with the lap times of all three and the split times between them. The length
of the session can be entered beforehand, and the screen then counts down the
time and the laps remaining. There is no limit on the number of laps, and
timing stays correct through midnight, so even a 24-hour race can be timed
from start to finish.)",
     kContinue},
};

// How to make it do that.
constexpr ScreenText kPage2[] = {
    {R"(How to make this software DO all that:

Choose an item of the main menu with a single key press; there is no need to
press Enter. Key 6 sets the length of the session in minutes: type the number
and press Enter (it is 45 minutes unless you give another number; the longest
is 99999 minutes 59 seconds, as much as the bottom line can show). Key 7 sets
the length of the track; it is optional and used only for the speeds in the
saved data. Key 8 saves the data of the format entered last. On the timing
screens the function keys do the work, and the bottom line of the screen names
the keys in use. If your terminal keeps a function key for itself, hold Alt
and press a digit instead: Alt+1 acts as F1, Alt+2 as F2 and so on, up to
Alt+0 for F10. Escape at the main menu asks "Really want to quit (Y/N)?": Y
and Enter end the program, any other answer returns to the menu.)",
     kNext},
    {R"(Every session is also written to disk as it is timed. If the program ends by
accident (a closed window, a crash, a flat battery), the next start offers the
session back: answer Y and it is there as it was. Old sessions stay on disk;
torvanex --sessions lists them, and --report and --csv write their data.

Key 8 and --report write a web page in place of the text when the file name
ends in .html: every lap of each kart with the fastest marked, the figures of
the text report and a chart of the lap times, in one file that any browser
shows and prints on A4.

Someone else can watch the timing in a second terminal (another window, or
over ssh): torvanex --follow shows the screen of the operator as it is timed,
read-only, and q leaves it. It follows the session being timed now, and waits
for one while none is. torvanex --serve shows it as a web page on the phones
of the team (see man torvanex).)",
     kContinue},
};

// Format 1.
constexpr ScreenText kPage3[] = {
    {R"(Format 1 Operation

Format 1 is the racing mode. It was made for endurance racing; other kinds of
racing can use it too, with some compromises.

Key 1 of the main menu opens the Format 1 screen. Its columns are headed
LEADER, SPLIT, DRIVER, SPLIT and PURSUIT: the lap numbers and lap times of the
leader, of your own driver (the racer) and of the follower, with the split
times between leader and racer and between racer and follower. The bottom line
shows the elapsed time, the time remaining and the laps remaining. The laps
remaining are estimated from the leader's average lap and the time remaining,
and the lap that is finished after the time has run out is counted too. The
line below it names the function keys in use. F1, F2 and F3 complete a lap of
the leader, the racer and the follower, and F10 leaves the screen.

F7 (Cont) resumes timing after an accidental F10, as told below. Press F9
(Initiz) when the green flag is raised: it clears the tables, starts the
elapsed time and the countdown, switches F7 and F9 off and switches F5 and F1)",
     kNext},
    {R"(on. Press F5 (AlStrt) when the green flag drops: it starts the lap timers of
all three karts at once. Or leave F5 alone and press F1, F2 and F3 as each
kart crosses the line for the first time: each press starts that kart's first
lap on its own, and the next round of presses completes lap 1. The running
timers are updated every second. Once the time has run out, the time remaining
shows 0:00, while the elapsed time keeps counting and the keys keep working
until F10. Timing stays correct through midnight.

Press F1 when the leader crosses the line. The leader's lap time is shown to
the tenth of a second, and the timer of the next lap and the split timer from
the leader to the racer start running.

Press F2 when the racer crosses. The racer's lap time and the split behind the
leader are shown, both to the tenth; the racer's next lap timer and the split
timer from the racer to the follower start.

Press F3 when the follower crosses: the follower's lap time and its split
behind the racer are shown, to the tenth. That completes the round of the)",
     kNext},
    {R"(three karts, and F1 is next.

Every lap is the same: F1, F2, F3 as the karts pass, in whatever order they
cross: every press counts, and the label line marks with > the key due next.
A split with a minus sign is that of a kart that crossed ahead of the one it
follows. F6 and F8 put mistakes right (see Format 2). The table scrolls.

Press F10 at the end of the race. It does not complete the laps that are
running, so press it only after all three karts have taken the chequered flag.
F10 returns to the main menu; keys typed on the timing screen that it did not
use are thrown away, so they cannot start a menu item. There press 8 and enter
a file name to save the data. If the file cannot be written, a message names
it and the reason; press a key and save again, nothing is lost. A file that is
write-protected is refused; where its folder allows, an older file is replaced
only by a complete new one, never left half overwritten.

Left the screen by accident? Press 1 at the main menu and then F7: every lap
and split time is drawn again, the race carries on with nothing lost and the)",
     kContinue},
    {R"(rotation where it was. Meanwhile the track length can be entered. A changed
session length counts from the green flag: the time remaining follows the new
value from then on, and nothing recorded is recalculated. A crossing made
while the screen was left is not recorded, so that kart's next press completes
one long lap. After F7, F7 and F9 stay off until F10; on a later visit, F9 in
place of F7 starts a new race.

Two karts crossing in the other order, the racer before the leader, or the
follower before the racer: press each kart's key as it crosses. Every press
counts for its own kart, so each lap is timed to its true crossing; the split
of the kart that crossed first shows with a minus sign, the time it was ahead.
The label line then marks the key due after the kart that crossed last, and
the keys of the other karts keep working.)",
     kContinue},
};

// Format 2.
constexpr ScreenText kPage4[] = {
    {R"(Format 2 Operation:

Format 2 is for practice sessions, and for races where no splits are needed or
the drivers are on different laps. It times up to five drivers. Press key 2 of
the main menu to use it.

An identifier screen comes first. Press a car's number key, 1 to 5, and type
its identifier, then press Enter. The first eight characters of each
identifier head that car's column on the timing screen and appear in the saved
data, and the first six label its function key; from then on the identifier is
kept cut to eight characters. The identifiers are listed in the top half of
the screen. Key 9 continues to the timing screen, and it is the only way on
from this screen; keys 6 to 8 and all others do nothing here. A car that is
not used needs no identifier: leave its key alone. An empty identifier leaves
that car's key label and column heading blank, but its key still works.

The timing screen is like that of Format 1. The bottom line shows the elapsed
time, the time remaining and the laps remaining; the laps remaining count the)",
     kNext},
    {R"(lap that is finished after the time has run out, and they are estimated from
car one's average lap and the time remaining, so give car one to the kart
whose laps matter most. The line below it names the function keys in use. F1
to F5 mark the laps of up to five drivers, each under its own identifier, and
F10 leaves the screen. Each driver has a column of lap numbers and lap times,
headed by its identifier.

F7 (Cont) resumes timing after an accidental F10, as told below. Press F9
(Initiz) at the start of the session: it clears the tables of all five karts,
starts the elapsed time and the countdown, switches F7 and F9 off and switches
F1 to F5 on. Once the time has run out, the time remaining shows 0:00, while
the elapsed time keeps counting and the keys keep working until F10. Timing
stays correct through midnight.

Press a driver's key each time that driver crosses the line. The first press
starts the lap timer, which is updated every second; every further press shows
the lap time to the tenth of a second and starts the next lap. A kart marked
only once has no lap yet, and the saved data has figures only for the karts)",
     kNext},
    {R"(that completed at least one lap. A kart that goes into the pits is simply not
marked until it crosses the line again; its next press then completes one long
lap.

The keys may be pressed in any order, and drivers passing each other cause no
errors. When a column reaches the bottom of the screen it scrolls on its own,
leaving the others as they are. There is no limit on the number of laps: every
lap is kept for the saved data, however long the session. When two karts cross
together, press both keys, one after the other.

Press F10 at the end of the session. It does not complete the laps that are
running, so press it only after all timed laps are done. F10 returns to the
main menu; keys typed on the timing screen that it did not use are thrown
away. There key 8 saves the data under a file name, just as in Format 1; a
file that cannot be written is named with the reason and nothing is lost.

Left the screen by accident? Press 2 at the main menu, change an identifier if
you like, press 9 and then F7: every lap comes back under the identifiers and)",
     kNext},
    {R"(timing carries on with nothing lost. Meanwhile the track length can be
entered. A changed session length counts from the start of the session from
then on, and nothing recorded is recalculated. A crossing made while the
screen was left is not recorded, so that kart's next press completes one long
lap. Pressing F9 instead of F7 would start a new session and clear every kart.

Mistakes are put right without stopping the clock, on all three timing
screens. F6 (Undo) takes back the last mark, and each press the one before;
row 24 says what. F8 (Fix) shows its choices on the label line: a kart's
digit moves the last mark there; S, N or D and a digit split the latest lap
into the laps it holds, make it count or not, or drop its closing mark (Up,
Down or a lap's number choose another lap). F fixes a lap marked ?, R redoes
what F6 undid. Reports mark estimated laps * and laps not counting x.)",
     kContinue},
};

// Format 3.
constexpr ScreenText kPage5[] = {
    {R"(Format 3 Operation:

Format 3 is an advanced practice mode. It can be used in races too, even with
the drivers on different laps. It times up to three drivers and cuts every lap
into as many as nine intervals, so you see where on the track a driver gains
or loses time. Press key 3 of the main menu to use it.

A set-up screen comes first. Keys 1 to 3 ask for the identifiers of the three
cars, as in Format 2, and the two formats share them: a name typed in one
shows in the other. The first eight characters head the columns of the timing
screen and are kept; the first six label the keys. Key 6 asks for the number
of intervals a lap: 2 at the least and 9 at the most, a larger number counts
as 9, a smaller one as 2, and a fraction is rounded to a whole number. The
identifiers and the number of intervals are listed in the top half of the
screen. Key 9 continues to the timing screen (with no number of intervals yet,
it asks for one first; then press 9 again). Escape returns to the main menu
and starts no session; what was typed is kept, and so is the number of
intervals for the next visit. Other keys do nothing here. An identifier)",
     kNext},
    {R"(may also be left empty; its heading and key label are then blank.

The timing screen is like those of Formats 1 and 2. The bottom line shows the
elapsed time, the time remaining and the laps remaining, estimated from car
one's average lap; the line below it names the keys in use. F1 to F3 mark the
three drivers, and F10 leaves the screen. Each driver has a column of lap
number, interval number and time, headed Lap, Int and the identifier. An extra
line at the bottom of the columns shows the running lap timer of each driver,
and the lowest figure of a column is that driver's running interval timer.
Each column holds eighteen lines and then scrolls up to make room.

The session clock starts as soon as the timing screen opens, so press 9 on the
set-up screen when the session starts. Format 3 has no start key and no resume
key; set the session length at the main menu beforehand. Once the time has run
out, the time remaining shows 0:00, while the elapsed time keeps counting and
the keys keep working until F10. Timing stays correct through midnight.

Press a driver's key at every interval point. The first press starts the lap)",
     kNext},
    {R"(timer and the interval timer, and both are updated every second. Each further
press shows the time of the interval just finished, to the tenth of a second,
and starts the next interval. After the last interval of a lap its time is
shown and, below it, the time of the whole lap; then the lap timer starts
again for the next lap. With three intervals, for example, lap 1 shows the
lines of intervals 1, 2 and 3 and then the lap line with the whole lap time,
and lap 2 follows below. Place the interval points where the karts are easy to
see, and make the first press at the start and finish line, so that the lap
times are true laps.

The keys may be pressed in any order, and drivers passing each other cause no
errors. When a column is full it scrolls on its own, leaving the others as
they are. There is no limit on the number of laps or intervals: every line is
kept for the saved data, however long the session. When two karts pass an
interval point together, press both keys, one after the other.

Press F10 at the end of the session. It returns to the main menu; keys typed
on the timing screen that it did not use are thrown away, so they cannot start)",
     kNext},
    {R"(a menu item. There key 8 saves the data under a file name; a file that cannot
be written is named with the reason and nothing is lost: save it again.

Leaving the timing screen ends the session. Its lines can be saved only until
a format is entered again: key 8 saves the format entered last, and entering
Format 3 again starts a new session, clearing the old lines when its timing
screen opens. So save the data first, or later with torvanex --report. The
identifiers and the number of intervals are kept, so the next session is
ready at once. Leave the screen only when the session is over: a session left
by accident cannot be resumed, so press F10 with care in this format. A
session that may be interrupted is better timed in Format 2, where F7 carries
it on after an accidental F10.

The saved data of this format lists the interval times and lap times of each
driver in its own columns, with the date and time the file was written. An
analysis section, with the fastest and slowest intervals and laps, is not
provided yet; the times are easy to compare by hand. Every line of the saved
data is the same text as the line on the screen. Save each session under a new)",
     kNext},
    {R"(name, since a file saved under a name already in use replaces the older one.

Registered users are told of updates as they come out, so please register: the
registering page of the main menu (key R) tells you how.)",
     kContinue},
};

// Parting thoughts.
constexpr ScreenText kPage6[] = {
    {R"(Is it really that difficult?

Not at all. Practise with this software at home before you take it to the
track, and it soon becomes easy to use. One person with a laptop does the work
of several stopwatches, and nothing has to be written down: every lap is
recorded and can be saved to a file. Practising on karts going round a local
track, or on a race on television, is a good way to learn the keys before the
day that counts.

So, you found a bug.....

Please report it. Tell what you did, what you expected and what happened
instead, and send it by mail to one of the addresses on the registering page
of the main menu. Say which format you used and, if you can, which keys you
pressed just before. Every report helps to make the next version better, and a
fault that is never reported can never be mended.)",
     kNext},
    {R"(What?!?  You want me to register?!?

This software is free, and it stays free. Registering only tells the maker who
uses it, and it is an invitation to send your opinions, suggestions and
requests for changes: the best ideas come from the people at the track, and
they decide what the next version will do.)",
     kContinue},
};

template <std::size_t N>
std::vector<HelpScreen> build(const ScreenText (&screens)[N]) {
    std::vector<HelpScreen> page;
    for (const ScreenText& s : screens) page.push_back({splitLines(s.text), s.prompt});
    return page;
}

}  // namespace

const std::vector<HelpScreen>& helpPage(int n) {
    static const std::array<std::vector<HelpScreen>, kHelpPages> pages = {
        build(kPage1), build(kPage2), build(kPage3), build(kPage4), build(kPage5), build(kPage6)};
    return pages.at(static_cast<std::size_t>(n - 1));
}

}  // namespace tvx
