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

constexpr double kStart = 36000;
Hundredths rel(double seconds) { return secs(kStart + seconds); }

std::string lap(int n, double seconds, char mark = ' ') {
    std::string line = lapEntryText(n, timeText(secs(seconds), 1));
    markLine(line, mark);
    return line;
}

// The stored lines of a column, 1..count.
std::vector<std::string> lines(const SessionState& s, int column) {
    std::vector<std::string> out;
    const int count = static_cast<int>(s.historyLine[column].size()) - 1;
    for (int n = 1; n <= count; ++n) out.push_back(s.history(column, n));
    return out;
}

struct Step {
    double at;
    KeyText key;
};
void play(Scenario& s, const std::vector<Step>& steps) {
    for (const Step& p : steps) s.at(rel(p.at)).press(p.key);
    s.at(rel(steps.back().at + 0.5)).wake();
}
KeyText key(char c) { return KeyText(1, c); }

TEST(PracticeCorrections, EachMistakeCorrected) {
    struct Case {
        const char* what;
        std::vector<Step> steps;  // after F9 at 1
        std::vector<std::string> kart1, kart2, kart3;
    };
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
         {}},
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
         {}},
        {"a lap not counting",
         {{10, F1}, {70, F1}, {190, F1}, {191, F8}, {191.5, key('N')}, {192, key('1')}},
         {lap(1, 60), lap(2, 120, 'x')},
         {},
         {}},
        {"Esc leaves the menu, and a key after it does nothing",
         {{10, F1}, {70, F1}, {71, F8}, {71.5, ESC}, {72, key('1')}, {72.5, key('N')}},
         {lap(1, 60)},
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
        s.press('9').at(rel(1)).press(F9);
        play(s, c.steps);
        s.run(runPracticeFormat);
        EXPECT_EQ(lines(s.state, 1), c.kart1);
        EXPECT_EQ(lines(s.state, 2), c.kart2);
        EXPECT_EQ(lines(s.state, 3), c.kart3);
        // On the screen from row 5, each under its kart.
        for (std::size_t n = 0; n < c.kart1.size(); ++n)
            EXPECT_EQ(s.text(5 + static_cast<int>(n), 1, 13), c.kart1[n]);
        // Row 24 has its labels back once the menu is gone.
        EXPECT_EQ(s.text(24, 1, 16), "  ELAPSED TIME =");
    }
}

// A listener hears of each correction, with the record already made again.
TEST(PracticeCorrections, ACorrectionIsPublished) {
    struct Listener : SessionEvents {
        std::vector<int> laps;
        void corrected(const SessionState& s) override { laps.push_back(s.lapCount[1]); }
    } listener;
    Scenario s{rel(0)};
    s.ctx.events = &listener;
    s.press('9').at(rel(1)).press(F9);
    play(s, {{10, F1}, {70, F1}, {70.3, F1}, {71, F6}});
    s.run(runPracticeFormat);
    EXPECT_EQ(listener.laps, std::vector<int>{1});
}

TEST(PracticeCorrections, TheMenuCoversRow24UpToTheLapsLeftAndTimingGoesOn) {
    Scenario s{rel(0)};
    s.press('9').at(rel(1)).press(F9).at(rel(10)).press(F1).at(rel(70)).press(F1);
    s.at(rel(71)).press(F8).at(rel(72)).press(F2).at(rel(72.5)).wake();
    s.run(runPracticeFormat);
    EXPECT_EQ(s.text(24, 1, 70), fittedTo(fixMenuText(practiceTiming()), 70));
    // The laps-remaining figure stays.
    EXPECT_EQ(s.text(24, 71, 2), *lapsRemainingText(s.state.raceEndTime, rel(70), rel(10), 1));
    EXPECT_EQ(s.state.timerStart[2], rel(72));
    EXPECT_EQ(fixMenuText(practiceTiming()).size(), 70u);
    EXPECT_EQ(fixMenuText(splitTiming(s.state)).size(), 70u);
}

// A suspect lap is marked on the screen only (never in the stored line), and the mark goes
// once the lap is fixed or is no longer suspect.
TEST(PracticeCorrections, SuspectLapsAreMarkedUntilFixed) {
    const std::vector<Step> laps{{10, F2}, {70, F2}, {130, F2}, {190, F2}, {310, F2}};
    Scenario s{rel(0)};
    s.press('9').at(rel(1)).press(F9);
    play(s, laps);
    s.run(runPracticeFormat);
    EXPECT_EQ(s.text(8, 16, 13), lap(4, 120).substr(0, 12) + "?");  // over 1.8 times 60
    EXPECT_EQ(s.state.history(2, 4), lap(4, 120));
    EXPECT_EQ(s.text(7, 16, 13), lap(3, 60));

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
    auto interval = [](int lapNo, int i, double t, char mark = ' ') {
        std::string line = splitIntervalLine(lapNo, i, timeText(secs(t), 1));
        markLine(line, mark);
        return line;
    };
    auto lapLine = [](int lapNo, double t, char mark = ' ') {
        std::string line = splitLapLine(lapNo, timeText(secs(t), 1));
        markLine(line, mark);
        return line;
    };
    EXPECT_EQ(lines(s.state, 1),
              (std::vector<std::string>{interval(1, 1, 20), interval(1, 2, 20), interval(1, 3, 20),
                                        lapLine(1, 60), interval(2, 1, 20), interval(2, 2, 20, '*'),
                                        interval(2, 3, 20, '*'), lapLine(2, 60, '*'),
                                        interval(3, 1, 20), interval(3, 2, 20)}));
    EXPECT_EQ(s.state.timerStart[2], rel(126.5));
    EXPECT_EQ(s.state.lapCount[1], 3);
    EXPECT_EQ(s.text(5 + 7, 1, 17), lapLine(2, 60, '*'));
}

// Random presses and corrections on each screen: it never fails, what its keys made of the
// tables as they came is what the corrected record gives when it is made again from scratch,
// and each lap slot shows its stored laps.
TEST(Corrections, RandomPressesAndCorrectionsOnEveryScreen) {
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
    std::mt19937 rng(2026);
    for (const Format& f : formats) {
        for (int round = 0; round < 25; ++round) {
            SCOPED_TRACE(std::string(f.name) + " round " + std::to_string(round));
            Scenario s{rel(0)};
            f.enter(s);
            double t = 2;
            const char menuKeys[] = {'1', '2', '3', '4', '5', 'S', 'I', 'N', 'F', 'R', 'x'};
            for (int step = 0; step < 150; ++step) {
                t += static_cast<double>(rng() % 3000) / 100.0 + 0.01;
                const int what = static_cast<int>(rng() % 20);
                s.at(rel(t));
                if (what < 12) {
                    s.press(keys::F(1 + static_cast<int>(rng() % static_cast<unsigned>(f.karts))));
                } else if (what < 14) {
                    s.press(F6);
                } else if (what < 16) {
                    s.press(F8);
                } else if (what < 19) {
                    s.press(key(menuKeys[rng() % sizeof menuKeys]));
                } else {
                    s.press(ESC);
                }
            }
            s.at(rel(t + 1)).wake();
            s.run(f.run);
            // Nothing is drawn over the banner and the headings.
            Scenario fresh{rel(0)};
            f.enter(fresh);
            fresh.at(rel(1.5)).wake();
            fresh.run(f.run);
            EXPECT_EQ(s.screen(1, 4), fresh.screen(1, 4));

            SessionState rebuilt = s.state;
            ScriptedTerminal term{rel(0)};
            Console unseen{term};
            Context ctx{rebuilt, unseen};
            rebuildTables(ctx, f.timing(rebuilt));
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
                    EXPECT_EQ(sum, c[static_cast<std::size_t>(laps.back().to)].at - c.front().at);
                }
            }
        }
    }
}

}  // namespace
}  // namespace tvx::test
