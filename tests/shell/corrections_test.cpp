// Corrections on the three timing screens: scenarios checked against figures worked out here,
// and random presses and corrections that must keep the record whole.
#include <gtest/gtest.h>

#include <random>

#include "core/characters.h"
#include "core/time_text.h"
#include "practice/car_identifiers.h"
#include "practice/practice_screen.h"
#include "race/race_screen.h"
#include "session/correction_keys.h"
#include "session/session_screen.h"
#include "split/split_screen.h"
#include "split/split_setup.h"
#include "support/scenario.h"

namespace tvx::test {
namespace {

// Replays scripted key presses through the practice, race and split screens and compares the
// session state and screen text they leave. A Scenario is first loaded with keys and clock
// readings through at, press, answer and wake; the screen's own function takes them when run is
// called, so the checks come after run. Times are written as seconds after kStart and turned into
// clock readings by rel. Small helpers build the expected stored lines, and lines reads the actual
// ones back for comparison. The hand-worked scenarios come first; the last test has no expected
// figures and instead rebuilds the tables from the record to compare them.
constexpr double kStart = 36000;
// rel(70) is 36070 s, that is 10:01:10.0 on the clock, which is the form the undo and redo notices
// quote in the cases below.
Hundredths rel(double seconds) { return secs(kStart + seconds); }

// The line is put together by the program's own lapEntryText and markLine, so a comparison with it
// checks the lap number, time and mark but not the layout, which would change on both sides at
// once. The default blank mark stands for an ordinary lap.
std::string lap(int n, double seconds, char mark = ' ') {
    std::string line = lapEntryText(n, timeText(secs(seconds), 1));
    markLine(line, mark);
    return line;
}

// The split screen's stored lines: interval i of a lap, and the lap, with their marks.
std::string interval(int lapNo, int i, double t, char mark = ' ') {
    std::string line = splitIntervalLine(lapNo, i, timeText(secs(t), 1));
    markLine(line, mark);
    return line;
}
std::string lapLine(int lapNo, double t, char mark = ' ') {
    std::string line = splitLapLine(lapNo, timeText(secs(t), 1));
    markLine(line, mark);
    return line;
}

// The stored lines of a column, 1..count.
std::vector<std::string> lines(const SessionState& s, int column) {
    std::vector<std::string> out;
    // Slot 0 of a column holds no line, so the number of lines is one less than the size. The cast
    // comes before the subtraction: an empty column then gives -1 and the loop does not run, where
    // an unsigned size would wrap to a huge count.
    const int count = static_cast<int>(s.historyLine[column].size()) - 1;
    for (int n = 1; n <= count; ++n) out.push_back(s.history(column, n));
    return out;
}

// One key and the moment it is pressed, in seconds after kStart. Steps are replayed in the order
// listed, so their times must rise.
struct Step {
    double at;
    KeyText key;
};
// Only loads the scenario; run must follow. The list must not be empty, since its last step is
// read for the closing wake. That wake comes half a second after the last key, so the run goes on
// a little past it before the screen is examined.
void play(Scenario& s, const std::vector<Step>& steps) {
    for (const Step& p : steps) s.at(rel(p.at)).press(p.key);
    s.at(rel(steps.back().at + 0.5)).wake();
}
KeyText key(char c) { return KeyText(1, c); }
const KeyText UP = keys::extended(keys::kScanUp), DOWN = keys::extended(keys::kScanDown);

// The label line as its labels draw it.
std::string labelLineOf(const Scenario& s) {
    // Indexed by function key number, 1 to 10, to match keyLabel; slot 0 is left as it is.
    LabelLine::Labels labels;
    for (int n = 1; n <= 10; ++n) labels[static_cast<std::size_t>(n)] = s.con.keyLabel(n);
    return keyLineText(labels);
}

// Runs each case on a fresh practice session. An omitted kart5 expects no laps, an omitted row24
// expects the elapsed time label, and an omitted row25 expects the label line. Kart 4 has no
// expected list; only the check on the sum of the laps looks at it.
TEST(PracticeCorrections, EachMistakeCorrected) {
    struct Case {
        const char* what;
        std::vector<Step> steps;  // after F9 at 1
        std::vector<std::string> kart1, kart2, kart3;
        std::vector<std::string> kart5 = {};
        // Row 24 at the end: its labels back, or the notice of what was taken back or redone.
        std::string row24 = "  ELAPSED TIME =";
        // Row 25: the label line, or the start of the menu that still shows.
        std::string row25 = {};
    };
    // Expected laps are differences between the presses left after the correction. In the wrong
    // kart case, F2 at 71.5 is the last mark when F8 opens the menu, and it stays the one to move
    // although F1 comes at 72.5. Key 3 gives it to kart 3, whose lap is 71.5 - 12 = 59.5; kart 2
    // is left with 131 - 11 = 120, and kart 1 gains 72.5 - 70 = 2.5. In the older lap case, UP
    // goes from lap 4 to lap 3, and its 180 s hold three laps of 60.
    const std::vector<Case> cases{
        {"a double press, undone",
         {{10, F1}, {70, F1}, {70.3, F1}, {71, F6}, {130, F1}},
         {lap(1, 60), lap(2, 60)},
         {},
         {}},
        {"undo of an undo",
         {{10, F1}, {70, F1}, {71, F6}, {72, F8}, {72.5, key('r')}},
         {lap(1, 60)},
         {},
         {},
         {},
         "  Redone: kart 1, 10:01:10.0"},
        {"the wrong kart's key, moved while kart 1 crosses",
         {{10, F1},
          {11, F2},
          {12, F3},
          {70, F1},
          {71.5, F2},
          {72, F8},
          {72.5, F1},
          {73, key('3')},
          {131, F2}},
         {lap(1, 60), lap(2, 2.5)},
         {lap(1, 120)},
         {lap(1, 59.5)}},
        {"a missed crossing split at the halfway point",
         {{10, F1}, {70, F1}, {190, F1}, {191, F8}, {191.5, key('S')}, {192, key('1')}},
         {lap(1, 60), lap(2, 60, '*'), lap(3, 60, '*')},
         {},
         {},
         {},
         "  ELAPSED TIME =",
         "Kart 1 lap 2 2:00.0 split in 2:  Up/Down 0-9 lap  Enter count  Esc undo"},
        {"a lap not counting",
         {{10, F1}, {70, F1}, {190, F1}, {191, F8}, {191.5, key('N')}, {192, key('1')}},
         {lap(1, 60), lap(2, 120, 'x')},
         {},
         {},
         {},
         "  ELAPSED TIME =",
         "Kart 1 lap 2 2:00.0 not counting:  Up/Down 0-9 lap  Enter done  Esc undo"},
        {"Esc leaves the menu, and a key after it does nothing",
         {{10, F1}, {70, F1}, {71, F8}, {71.5, ESC}, {72, key('1')}, {72.5, key('N')}},
         {lap(1, 60)},
         {},
         {}},
        {"the wrong kart's key, moved to the fifth kart",
         {{10, F1}, {11, F5}, {70, F1}, {71, F1}, {72, F8}, {72.5, key('5')}},
         {lap(1, 60)},
         {},
         {},
         {lap(1, 60)}},
        {"F6 says what it took back",
         {{10, F1}, {70, F1}, {70.3, F1}, {71, F6}},
         {lap(1, 60)},
         {},
         {},
         {},
         "  Undone: kart 1, 10:01:10.3"},
        {"F6 with nothing to take back", {{2, F6}}, {}, {}, {}, {}, "  Nothing to undo"},
        {"F6 names the correction it took back",
         {{10, F1},
          {70, F1},
          {190, F1},
          {191, F8},
          {191.5, key('S')},
          {192, key('1')},
          {192.5, ENTER},
          {193, ENTER},
          {194, F6}},
         {lap(1, 60), lap(2, 120)},
         {},
         {},
         {},
         "  Undone: kart 1, lap 2 split in 2"},
        {"redo through the laps marked since the undo, and said",
         {{10, F1},
          {70, F1},
          {70.3, F1},
          {71, F6},
          {80, F2},
          {140, F2},
          {141, F8},
          {141.5, key('R')}},
         {lap(1, 60), lap(2, 0.3)},
         {lap(1, 60)},
         {},
         {},
         "  Redone: kart 1, 10:01:10.3"},
        {"two crossings missed in an older lap: split in the three laps it holds",
         {{10, F1},
          {70, F1},
          {130, F1},
          {310, F1},
          {370, F1},
          {371, F8},
          {371.5, key('S')},
          {372, key('1')},
          {372.5, UP},
          {373, ENTER},
          {373.5, ENTER}},
         {lap(1, 60), lap(2, 60), lap(3, 60, '*'), lap(4, 60, '*'), lap(5, 60, '*'), lap(6, 60)},
         {},
         {}},
        {"a lap chosen by its number, split in the count typed",
         {{10, F1},
          {70, F1},
          {130, F1},
          {310, F1},
          {370, F1},
          {371, F8},
          {371.5, key('S')},
          {372, key('1')},
          {372.5, key('3')},
          {373, ENTER},
          {373.5, key('2')},
          {374, ENTER}},
         {lap(1, 60), lap(2, 60), lap(3, 90, '*'), lap(4, 90, '*'), lap(5, 60)},
         {},
         {}},
        {"an old double press dropped, the presses after it kept",
         {{10, F1},
          {70, F1},
          {100, F1},
          {130, F1},
          {190, F1},
          {191, F8},
          {191.5, key('D')},
          {192, key('1')},
          {192.5, UP},
          {193, UP},
          {193.5, ENTER}},
         {lap(1, 60), lap(2, 60), lap(3, 60)},
         {},
         {}},
        {"an accidental first press dropped: the laps begin at the next",
         {{5, F1},
          {10, F1},
          {70, F1},
          {130, F1},
          {131, F8},
          {131.5, key('D')},
          {132, key('1')},
          {132.5, UP},
          {133, UP},
          {133.5, UP},
          {134, UP},
          {134.5, ENTER}},
         {lap(1, 60), lap(2, 60)},
         {},
         {}},
        {"a kart's only mark dropped by 0: it starts at its next press",
         {{10, F1},
          {15, F2},
          {16, F8},
          {16.5, key('D')},
          {17, key('2')},
          {17.5, key('0')},
          {18, ENTER},
          {20, F2},
          {80, F2}},
         {},
         {lap(1, 60)},
         {}},
        {"an older lap made not counting by its number",
         {{10, F1},
          {70, F1},
          {130, F1},
          {190, F1},
          {191, F8},
          {191.5, key('N')},
          {192, key('1')},
          {192.5, key('2')},
          {193, ENTER}},
         {lap(1, 60), lap(2, 60, 'x'), lap(3, 60)},
         {},
         {}},
        {"Esc takes the choice back, and what was undone is still redone",
         {{10, F1},
          {70, F1},
          {70.3, F1},
          {71, F6},
          {72, F8},
          {72.5, key('S')},
          {73, key('1')},
          {73.5, ESC},
          {74, F8},
          {74.5, key('R')}},
         {lap(1, 60), lap(2, 0.3)},
         {},
         {},
         {},
         "  Redone: kart 1, 10:01:10.3"},
        {"the menu shuts by itself keeping the choice; a kart crossing meanwhile keeps the lap",
         {{10, F1},
          {70, F1},
          {130, F1},
          {131, F8},
          {131.5, key('N')},
          {132, key('1')},
          {132.5, UP},
          {133, F1},
          {134, DOWN},
          {134.5, UP},
          {150, F2}},
         {lap(1, 60, 'x'), lap(2, 60), lap(3, 3)},
         {},
         {}},
        {"the menu shuts by itself",
         {{10, F1}, {11, F2}, {70, F2}, {71, F8}, {90, key('1')}},
         {},
         {lap(1, 59)},
         {}},
        {"a suspect short lap fixed with one key",
         {{10, F1},
          {70, F1},
          {130, F1},
          {190, F1},
          {190.4, F1},
          {250, F1},
          {251, F8},
          {251.5, key('F')}},
         {lap(1, 60), lap(2, 60), lap(3, 60), lap(4, 60)},
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario s{rel(0)};
        // F9 starts the session at 1 s, so a case's steps must come later than that; the earliest
        // one below is at 2.
        s.press('9').at(rel(1)).press(F9);
        play(s, c.steps);
        s.run(runPracticeFormat);
        // Whole lists are compared, so a lap too many fails just as a missing or wrong one does.
        EXPECT_EQ(lines(s.state, 1), c.kart1);
        EXPECT_EQ(lines(s.state, 2), c.kart2);
        EXPECT_EQ(lines(s.state, 3), c.kart3);
        EXPECT_EQ(lines(s.state, 5), c.kart5);
        // The laps add up to the latest crossing less the first.
        for (int k = 1; k <= 5; ++k) {
            // A correction inside the record may divide or mark time but not lose any. Presses at
            // 10, 70 and 190 with lap 2 split give 60 + 60 + 60 = 180 = 190 - 10. A lap marked as
            // not counting stays in the sum too: 60 + 120 is again 180.
            const auto& crossings = s.state.record.karts[static_cast<std::size_t>(k)];
            Hundredths sum{};
            for (const LapStretch& l : lapsOf(crossings, 1)) sum += l.time;
            // front and back need at least one crossing. With exactly one there is no lap yet, and
            // both sides are zero.
            if (!crossings.empty()) {
                EXPECT_EQ(sum, crossings.back().at - crossings.front().at);
            }
        }
        // On the screen from row 5, each under its kart.
        for (std::size_t n = 0; n < c.kart1.size(); ++n)
            EXPECT_EQ(s.text(5 + static_cast<int>(n), 1, 13), c.kart1[n]);
        // Only the leading text is compared, because running figures follow the label in the
        // ordinary row.
        EXPECT_EQ(s.text(24, 1, static_cast<int>(c.row24.size())), c.row24);
        // The label line is back once the menu is gone.
        if (c.row25.empty()) {
            EXPECT_EQ(s.row(25), labelLineOf(s));
        } else {
            EXPECT_EQ(s.text(25, 1, static_cast<int>(c.row25.size())), c.row25);
        }
    }
}

// A listener hears of each correction, with the record already made again.
TEST(PracticeCorrections, ACorrectionIsPublished) {
    // Notes kart 1's lap count at the moment of each call, so the list shows both how often the
    // listener was told and what the state held then. It is declared before the scenario that
    // points to it and so outlives it.
    struct Listener : SessionEvents {
        std::vector<int> laps;
        void corrected(const SessionState& s) override { laps.push_back(s.lapCount[1]); }
    } listener;
    Scenario s{rel(0)};
    s.ctx.events = &listener;
    s.press('9').at(rel(1)).press(F9);
    play(s, {{10, F1}, {70, F1}, {70.3, F1}, {71, F6}});
    s.run(runPracticeFormat);
    // The presses at 10, 70 and 70.3 make two laps, and F6 takes the second away. A single 1
    // therefore means one call, made after the count had dropped, and none for the ordinary
    // presses.
    EXPECT_EQ(listener.laps, std::vector<int>{1});
}

// On every screen the menu stands on the label line, its words in reverse video, while row 24
// keeps its figures running and the kart keys keep timing (the race relabels its keys as karts
// cross); Esc gives the labels back.
TEST(Corrections, TheMenuStandsOnTheLabelLineAndTheFiguresRunOn) {
    // What differs between the screens: the keys that reach timing, the function to run and the
    // menu's text. The name is more than a label for failures, as the elapsed time expected below
    // depends on it.
    struct Screen {
        const char* name;
        std::function<void(Scenario&)> enter;
        std::function<void(Context&)> run;
        std::string menu;
    };
    const Screen screens[] = {
        {"practice", [](Scenario& s) { s.press('9').at(rel(1)).press(F9); }, runPracticeFormat,
         "1-5 last mark to kart  S split lap  N counts/not  D drop mark  F fix ?  R redo"},
        {"race", [](Scenario& s) { s.at(rel(1)).press(F9); }, runRaceFormat,
         "1-3 last mark to kart  S split lap  N counts/not  D drop mark  F fix ?  R redo"},
        {"split", [](Scenario& s) { s.press('6').answer("3").press('9'); }, runSplitFormat,
         "1-3 last mark to kart  I add point  N counts/not  D drop mark  F fix ?  R redo"},
    };
    for (const Screen& screen : screens) {
        // Each screen is run twice with the same presses, once with the menu still open at the end
        // and once with Esc at 74 s, so both states of row 25 are seen.
        for (bool leave : {false, true}) {
            SCOPED_TRACE(std::string(screen.name) + (leave ? " after Esc" : ""));
            Scenario s{rel(0)};
            screen.enter(s);
            s.at(rel(10)).press(F1).at(rel(70)).press(F1).at(rel(71)).press(F8);
            // Both kart keys come after F8 at 71 s, so they are pressed while the menu is open and
            // must still be timed.
            s.at(rel(72)).press(F2).at(rel(73.5)).press(F1);
            if (leave) s.at(rel(74)).press(ESC);
            s.at(rel(75.5)).wake();
            s.run(screen.run);
            // The figures of row 24 at 75.5 s (the session clock started at 1 s or at once).
            const int elapsed = std::string(screen.name) == "split" ? 75 : 74;
            // Whole seconds are shown and the fraction is dropped: 75.5 - 1 = 74.5 gives 74 on
            // practice and race, while split, entered without F9, gives 75.
            EXPECT_EQ(s.text(24, 1, 22), "  ELAPSED TIME = " + statusTimeText(Seconds{elapsed}));
            EXPECT_EQ(s.state.record.karts[2].back().at, rel(72));
            EXPECT_EQ(s.state.record.karts[1].back().at, rel(73.5));
            if (leave) {
                EXPECT_EQ(s.row(25), labelLineOf(s));
                continue;
            }
            // The menu must fit one row. The padding on the next line also relies on this, since
            // 80 less the size is an unsigned subtraction.
            EXPECT_LE(screen.menu.size(), 80u);
            EXPECT_EQ(s.row(25), screen.menu + std::string(80 - screen.menu.size(), ' '));
            // All three menus begin with a key of three characters and a blank, so the words start
            // at column 5. "last mark to kart" ends at column 21, and columns 22 and 23 are the
            // gap before the next choice.
            EXPECT_FALSE(s.reverseAt(25, 1));   // the key
            EXPECT_TRUE(s.reverseAt(25, 5));    // its words
            EXPECT_FALSE(s.reverseAt(25, 22));  // the blanks between choices
        }
    }
}

// A suspect lap is marked on the screen only (never in the stored line), and the mark goes
// once the lap is fixed or is no longer suspect.
TEST(PracticeCorrections, SuspectLapsAreMarkedUntilFixed) {
    // Four laps of kart 2: three of 60 s, then 120 s, which is over the limit of 108.
    const std::vector<Step> laps{{10, F2}, {70, F2}, {130, F2}, {190, F2}, {310, F2}};
    Scenario s{rel(0)};
    s.press('9').at(rel(1)).press(F9);
    play(s, laps);
    s.run(runPracticeFormat);
    // Lap n stands on row 4 + n, so lap 4 is on row 8, and kart 2's column starts at 16. The mark
    // is the thirteenth and last character of the entry, so the first twelve are kept and "?" is
    // put after them.
    EXPECT_EQ(s.text(8, 16, 13), lap(4, 120).substr(0, 12) + "?");  // over 1.8 times 60
    EXPECT_EQ(s.state.history(2, 4), lap(4, 120));
    EXPECT_EQ(s.text(7, 16, 13), lap(3, 60));

    // The same presses again in a new scenario, now with F8 and F added. The 120 s lap becomes two
    // of 60, each starred as corrected, and the second takes row 9.
    Scenario fixed{rel(0)};
    fixed.press('9').at(rel(1)).press(F9);
    std::vector<Step> steps = laps;
    steps.push_back({311, F8});
    steps.push_back({311.5, key('F')});
    play(fixed, steps);
    fixed.run(runPracticeFormat);
    EXPECT_EQ(fixed.text(8, 16, 13), lap(4, 60, '*'));
    EXPECT_EQ(fixed.text(9, 16, 13), lap(5, 60, '*'));
}

TEST(SplitCorrections, AMissedTimingPointInsertedPutsLaterIntervalsBack) {
    // Three intervals of 20 s; kart 1's point at 105 missed, inserted at once; kart 2 crosses
    // while the menu shows.
    Scenario s{rel(0)};
    s.press('6').answer("3").press('9');
    play(s, {{5, F1},
             {25, F1},
             {45, F1},
             {65, F1},
             {85, F1},
             {125, F1},
             {126, F8},
             {126.5, F2},
             {127, key('I')},
             {127.5, key('1')},
             {145, F1},
             {165, F1},
             {166, F6},
             {167, F8},
             {167.5, key('R')}});
    s.run(runSplitFormat);
    EXPECT_EQ(lines(s.state, 1),
              (std::vector<std::string>{interval(1, 1, 20), interval(1, 2, 20), interval(1, 3, 20),
                                        lapLine(1, 60), interval(2, 1, 20), interval(2, 2, 20, '*'),
                                        interval(2, 3, 20, '*'), lapLine(2, 60, '*'),
                                        interval(3, 1, 20), interval(3, 2, 20)}));
    // Kart 2's first press came with the menu open, just before the insertion into kart 1's laps;
    // its start must survive that correction.
    EXPECT_EQ(s.state.timerStart[2], rel(126.5));
    // Two laps are complete, but the split screen's count includes the one under way.
    EXPECT_EQ(s.state.lapCount[1], 3);
    EXPECT_EQ(s.text(5 + 7, 1, 17), lapLine(2, 60, '*'));
}

// On the split screen a lap chosen by its number gets its missed points (one, or as many as
// typed) in its longest interval; a double press in an older interval is dropped with the
// points after it kept.
TEST(SplitCorrections, AChosenLapGetsItsPointAndAnOlderDoublePressGoes) {
    // marks are the times of kart 1's presses and keys the correction that follows; keeping them
    // apart lets the timing be read at a glance.
    struct Case {
        const char* what;
        std::vector<double> marks;
        std::vector<Step> keys;
        std::vector<std::string> kart1;
    };
    // With two points typed, the 60 s from 65 to 125 are cut at 85 and 105, so 125 closes lap 2
    // and 145 begins lap 3. In the double press case the choice starts at the latest mark, 125,
    // and four UPs pass 105, 85 and 65 to reach 45.2; without it, 45 to 65 is again 20 s. The
    // small d there is accepted like the capital.
    const Case cases[] = {
        {"the point missed at 105 s put into lap 2, typed",
         {5, 25, 45, 65, 85, 125, 145, 165, 185, 205},
         {{206, F8}, {206.5, key('I')}, {207, key('1')}, {207.5, key('2')}, {208, ENTER}},
         {interval(1, 1, 20), interval(1, 2, 20), interval(1, 3, 20), lapLine(1, 60),
          interval(2, 1, 20), interval(2, 2, 20, '*'), interval(2, 3, 20, '*'), lapLine(2, 60, '*'),
          interval(3, 1, 20), interval(3, 2, 20), interval(3, 3, 20), lapLine(3, 60),
          interval(4, 1, 20)}},
        {"the points missed at 85 and 105 s put into lap 2, two typed",
         {5, 25, 45, 65, 125, 145},
         {{146, F8},
          {146.5, key('I')},
          {147, key('1')},
          {147.5, key('2')},
          {148, ENTER},
          {148.5, key('2')},
          {149, ENTER}},
         {interval(1, 1, 20), interval(1, 2, 20), interval(1, 3, 20), lapLine(1, 60),
          interval(2, 1, 20, '*'), interval(2, 2, 20, '*'), interval(2, 3, 20, '*'),
          lapLine(2, 60, '*'), interval(3, 1, 20)}},
        {"the second press at 45.2 s dropped, two points back",
         {5, 25, 45, 45.2, 65, 85, 105, 125},
         {{126, F8},
          {126.5, key('d')},
          {127, key('1')},
          {127.5, UP},
          {128, UP},
          {128.5, UP},
          {129, UP},
          {129.5, ENTER}},
         {interval(1, 1, 20), interval(1, 2, 20), interval(1, 3, 20), lapLine(1, 60),
          interval(2, 1, 20), interval(2, 2, 20), interval(2, 3, 20), lapLine(2, 60)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario s{rel(0)};
        s.press('6').answer("3").press('9');
        std::vector<Step> steps;
        for (double m : c.marks) steps.push_back({m, F1});
        // The correction keys go after all the marks, so their times must be later than the last
        // mark.
        steps.insert(steps.end(), c.keys.begin(), c.keys.end());
        play(s, steps);
        s.run(runSplitFormat);
        EXPECT_EQ(lines(s.state, 1), c.kart1);
    }
}

// Random presses and corrections on each screen: it never fails, what its keys made of the
// tables as they came is what the corrected record gives when it is made again from scratch,
// and each lap slot shows its stored laps.
TEST(Corrections, RandomPressesAndCorrectionsOnEveryScreen) {
    // timing supplies the rules needed to rebuild the tables. It is given the state because the
    // split screen's rules are taken from it; the other two ignore it.
    struct Format {
        const char* name;
        int karts;
        std::function<void(Scenario&)> enter;
        std::function<void(Context&)> run;
        std::function<TimingFormat(const SessionState&)> timing;
    };
    const Format formats[] = {
        {"practice", 5, [](Scenario& s) { s.press('9').at(rel(1)).press(F9); }, runPracticeFormat,
         [](const SessionState&) { return practiceTiming(); }},
        {"race", 3, [](Scenario& s) { s.at(rel(1)).press(F9); }, runRaceFormat,
         [](const SessionState&) { return raceTiming(); }},
        {"split", 3, [](Scenario& s) { s.press('6').answer("3").press('9'); }, runSplitFormat,
         [](const SessionState& st) { return splitTiming(st); }},
    };
    // The fixed seed and the plain remainders give the same presses on every run, so a failure can
    // be repeated. One generator serves all the rounds in turn: changing the number of draws in
    // one round changes all those after it.
    std::mt19937 rng(2026);
    for (const Format& f : formats) {
        for (int round = 0; round < 25; ++round) {
            SCOPED_TRACE(std::string(f.name) + " round " + std::to_string(round));
            Scenario s{rel(0)};
            f.enter(s);
            double t = 2;
            // Includes keys that a given menu does not list, such as x, or 4 and 5 where there are
            // three karts. They also come when no menu is open, and must then do no harm to the
            // record.
            const KeyText menuKeys[] = {key('1'), key('2'), key('3'), key('4'), key('5'), key('S'),
                                        key('I'), key('N'), key('D'), key('F'), key('R'), key('x'),
                                        key('0'), key('9'), UP,       DOWN,     ENTER};
            for (int step = 0; step < 150; ++step) {
                // The gap runs from 0.01 to 30.00 s, so time strictly rises. Short gaps give
                // double presses and keys inside an open menu; long ones let the menu shut by
                // itself.
                t += static_cast<double>(rng() % 3000) / 100.0 + 0.01;
                // Of 20 values, 12 press a kart key, 2 press F6, 2 press F8, 3 press a menu key
                // and 1 presses Esc, so crossings outnumber corrections.
                const int what = static_cast<int>(rng() % 20);
                s.at(rel(t));
                if (what < 12) {
                    s.press(keys::F(1 + static_cast<int>(rng() % static_cast<unsigned>(f.karts))));
                } else if (what < 14) {
                    s.press(F6);
                } else if (what < 16) {
                    s.press(F8);
                } else if (what < 19) {
                    s.press(menuKeys[rng() % std::size(menuKeys)]);
                } else {
                    s.press(ESC);
                }
            }
            s.at(rel(t + 1)).wake();
            s.run(f.run);
            // Nothing is drawn over the banner and the headings.
            Scenario fresh{rel(0)};
            // A second session with no marks supplies the expected top four rows, so the headings
            // need not be written out for each screen.
            f.enter(fresh);
            fresh.at(rel(1.5)).wake();
            fresh.run(f.run);
            EXPECT_EQ(s.screen(1, 4), fresh.screen(1, 4));

            // The rebuild works on a copy, with a terminal and console of its own, so the state
            // and screen left by the run stay as they were for the comparison.
            SessionState rebuilt = s.state;
            ScriptedTerminal term{rel(0)};
            Console unseen{term};
            Context ctx{rebuilt, unseen};
            rebuildTables(ctx, f.timing(rebuilt));
            // All five columns are compared even on the screens with three karts, so a stray entry
            // in an unused column is caught if the rebuild does not give it too.
            for (int c = 1; c <= 5; ++c) {
                EXPECT_EQ(lines(rebuilt, c), lines(s.state, c)) << c;
                EXPECT_EQ(rebuilt.lapCount[c], s.state.lapCount[c]) << c;
                EXPECT_EQ(rebuilt.timerStart[c], s.state.timerStart[c]) << c;
                EXPECT_EQ(rebuilt.lastTime[c], s.state.lastTime[c]) << c;
            }
            // The laps add up to the latest crossing less the first.
            const int per = std::string(f.name) == "split" ? 3 : 1;
            for (int k = 1; k <= f.karts; ++k) {
                const auto& c = s.state.record.karts[k];
                Hundredths sum{};
                const auto laps = lapsOf(c, per);
                for (const auto& l : laps) sum += l.time;
                if (!laps.empty()) {
                    // The end is taken from the last lap's own closing crossing and not from the
                    // latest one, because on the split screen points may follow it. With points at
                    // 5, 25, 45, 65 and 85, the one finished lap ends at index 3: 65 - 5 = 60.
                    EXPECT_EQ(sum, c[static_cast<std::size_t>(laps.back().to)].at - c.front().at);
                }
            }
        }
    }
}

}  // namespace
}  // namespace tvx::test
