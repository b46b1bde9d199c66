// Presses out of turn and corrections on the race screen: every crossing is kept, and the
// table is what the right presses would have made.
#include <gtest/gtest.h>

#include "core/time_text.h"
#include "race/race_display.h"
#include "race/race_screen.h"
#include "race/race_script.h"
#include "session/correction_keys.h"
#include "session/session_screen.h"

namespace tvx::test {
namespace {

std::string lap(int n, double seconds) { return lapEntryText(n, timeText(secs(seconds), 1)); }
std::string estimated(std::string line) {
    markLine(line, '*');
    return line;
}
// A split as the table shows it; below zero the kart behind crossed first: "-0:01.0".
std::string split(double seconds) {
    const std::string time = timeText(secs(seconds < 0 ? -seconds : seconds), 1);
    return splitEntryText(seconds < 0 ? "-" + time.substr(1) : time);
}

struct Expected {
    std::vector<std::string> leader, leaderSplit, racer, racerSplit, follower;
};

void expectTable(const RaceScenario& s, const Expected& e) {
    const std::vector<std::string>* slots[] = {nullptr,  &e.leader,     &e.leaderSplit,
                                               &e.racer, &e.racerSplit, &e.follower};
    for (int i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.state.lapCount[i], static_cast<int>(slots[i]->size()));
        for (std::size_t n = 0; n < slots[i]->size(); ++n) {
            EXPECT_EQ(s.state.history(i, static_cast<int>(n) + 1), (*slots[i])[n]);
        }
    }
}

TEST(RaceCorrections, PressesOutOfTurnAndCorrections) {
    struct Case {
        const char* what;
        std::vector<Press> script;  // after F9 at 0 and F5 at 1
        Expected table;
    };
    const std::vector<Case> cases{
        {"the racer passes the leader and falls back",
         {{61, F1},
          {62.5, F2},
          {64, F3},  // lap 1 in turn
          {121, F2},
          {122, F1},
          {124, F3},  // the racer ahead by a second
          {182, F1},
          {183, F2},
          {185, F3}},  // back behind
         {{lap(1, 60), lap(2, 61), lap(3, 60)},
          {split(1.5), split(-1), split(1)},
          {lap(1, 61.5), lap(2, 58.5), lap(3, 62)},
          {split(1.5), split(3), split(2)},
          {lap(1, 63), lap(2, 60), lap(3, 61)}}},
        {"the follower passes the racer and falls back",
         {{61, F1},
          {62.5, F2},
          {64, F3},
          {122, F1},
          {123, F3},
          {123.5, F2},  // the follower ahead by half a second
          {183, F1},
          {184.5, F2},
          {186, F3}},
         {{lap(1, 60), lap(2, 61), lap(3, 61)},
          {split(1.5), split(1.5), split(1.5)},
          {lap(1, 61.5), lap(2, 61), lap(3, 61)},
          {split(1.5), split(-0.5), split(1.5)},
          {lap(1, 63), lap(2, 59), lap(3, 63)}}},
        {"the follower missed once, then its long lap split",
         {{61, F1},
          {62.5, F2},
          {64, F3},
          {122, F1},
          {123.5, F2},  // the follower's crossing missed
          {183, F1},
          {184.5, F2},
          {186, F3},
          {190, F8},
          {190.5, KeyText("S")},
          {191, KeyText("3")}},
         {{lap(1, 60), lap(2, 61), lap(3, 61)},
          {split(1.5), split(1.5), split(1.5)},
          {lap(1, 61.5), lap(2, 61), lap(3, 61)},
          {split(1.5), split(1.5), split(1.5)},
          {lap(1, 63), estimated(lap(2, 61)), estimated(lap(3, 61))}}},
        {"a double press of the racer undone",
         {{61, F1}, {62.5, F2}, {62.8, F2}, {63.1, F6}, {64, F3}},
         {{lap(1, 60)}, {split(1.5)}, {lap(1, 61.5)}, {split(1.5)}, {lap(1, 63)}}},
        {"the follower's key for the racer, moved",
         {{61, F1}, {62.5, F3}, {63, F8}, {63.5, KeyText("2")}, {64, F3}},
         {{lap(1, 60)}, {split(1.5)}, {lap(1, 61.5)}, {split(1.5)}, {lap(1, 63)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RaceScenario s;
        s.at(rel(0)).press(F9).at(rel(1)).press(F5);
        play(s, c.script, c.script.back().at + 0.5);
        s.run(runRaceFormat);
        Expected e = c.table;
        expectTable(s, e);
        // Every entry stands on the screen where its row is.
        for (std::size_t n = 0; n < e.leader.size(); ++n) {
            const int row = 5 + static_cast<int>(n);
            EXPECT_EQ(s.text(row, 1, 13), e.leader[n]);
            if (n < e.leaderSplit.size()) {
                EXPECT_EQ(s.text(row, 16, 13), e.leaderSplit[n]);
            }
            if (n < e.racerSplit.size()) {
                EXPECT_EQ(s.text(row, 48, 13), e.racerSplit[n]);
            }
        }
    }
}

// F7 goes on with the rotation where F10 left it, and the follower's next press counts.
TEST(RaceCorrections, F7CarriesTheRotationOn) {
    RaceScenario s;
    s.at(rel(0)).press(F9).at(rel(1)).press(F5);
    s.at(rel(61)).press(F1).at(rel(62.5)).press(F2).at(rel(62.8)).press(F10);
    s.run(runRaceFormat);
    s.at(rel(63.2)).press(F7).at(rel(63.5)).wake();
    s.run(runRaceFormat);
    EXPECT_EQ(s.con.keyLabel(3), ">Foll");
    s.at(rel(63.6)).press(F7).at(rel(64)).press(F3).at(rel(125)).press(F3).at(rel(125.5)).wake();
    s.run(runRaceFormat);
    EXPECT_EQ(s.state.history(5, 1), lap(1, 63));
    EXPECT_EQ(s.state.history(5, 2), lap(2, 61));
    EXPECT_EQ(s.state.history(4, 1), split(1.5));
}

}  // namespace
}  // namespace tvx::test
