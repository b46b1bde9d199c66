#include "race/race_screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "race/race_script.h"
#include "session/session_screen.h"

namespace tvx::test {
namespace {

std::set<int> enabledKeys(Scenario& s) {
    std::set<int> on;
    for (int n = 1; n <= 10; ++n)
        if (s.keys().state(n) == TrapState::Enabled) on.insert(n);
    return on;
}

std::vector<std::string> labels(const Scenario& s) {
    std::vector<std::string> out;
    for (int n = 1; n <= 10; ++n) out.push_back(s.con.keyLabel(n));
    return out;
}

// Before the green flag: F7 is offered only when there is a race to continue.
const std::vector<std::string> kBeforeFlag{"", "", "", "", "", "", "", "", "Initiz", "Quit"};
// The labels while the race runs, the key due next marked.
std::vector<std::string> racing(int due, bool allStart = false) {
    std::vector<std::string> l{"Leader", "Racer", "Follower", "", allStart ? "AlStrt" : "",
                               "Undo",   "",      "Fix",      "", "Quit"};
    l[static_cast<std::size_t>(due - 1)] =
        std::vector<std::string>{">Lead", ">Racer", ">Foll"}[static_cast<std::size_t>(due - 1)];
    return l;
}
const std::set<int> kKartKeys{1, 2, 3, 6, 8, 10};

// Every kart key records its own crossing in any order (the rotation only guides: the gate
// that threw away presses out of turn is gone), and F5 goes with the first crossing.
TEST(RaceScreen, KeysAndLabelsOfEveryState) {
    struct Case {
        const char* what;
        std::vector<KeyText> keys;  // one a second from the green flag on
        std::set<int> enabled;
        std::vector<std::string> labels;
        int leaderLaps;
        bool leaderTimer;
    };
    const std::vector<Case> cases{
        {"entry", {}, {9, 10}, kBeforeFlag, 0, false},
        {"kart keys before F9 do nothing", {F1, F2, F3, F5, F7}, {9, 10}, kBeforeFlag, 0, false},
        {"F9", {F9}, {1, 2, 3, 5, 6, 8, 10}, racing(1, true), 0, false},
        {"F9 F5", {F9, F5}, kKartKeys, racing(1), 0, true},
        {"F9 F1", {F9, F1}, kKartKeys, racing(2), 0, true},
        {"F9 F1 F2", {F9, F1, F2}, kKartKeys, racing(3), 0, true},
        {"F9 F1 F2 F3", {F9, F1, F2, F3}, kKartKeys, racing(1), 0, true},
        {"F9 F2: the racer first", {F9, F2}, kKartKeys, racing(3), 0, false},
        {"F5 is gone after the first F1", {F9, F1, F5, F2, F3, F5}, kKartKeys, racing(1), 0, true},
        // The racer crossed first on this lap, then the leader: the follower is due.
        {"F2 while F1 is due is recorded", {F9, F5, F2, F1}, kKartKeys, racing(3), 1, true},
        // The due key follows the order the karts crossed on the latest lap.
        {"the racer ahead of the leader: after the follower, the racer",
         {F9, F5, F2, F1, F3},
         kKartKeys,
         racing(2),
         1,
         true},
        {"the racer ahead of the leader: after the racer, the leader",
         {F9, F5, F2, F1, F3, F2},
         kKartKeys,
         racing(1),
         1,
         true},
        {"the follower ahead of the racer: after the racer, the leader",
         {F9, F5, F1, F3, F2},
         kKartKeys,
         racing(1),
         1,
         true},
        {"F9 F2 F3: the leader, who has not crossed", {F9, F2, F3}, kKartKeys, racing(1), 0, false},
        {"F7 before any race does nothing, F9 still starts",
         {F7, F9, F7},
         {1, 2, 3, 5, 6, 8, 10},
         racing(1, true),
         0,
         false},
        {"F10", {F9, F5, F10}, {}, racing(1), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RaceScenario s;
        // Labels a previous screen left on the keys the race does not use.
        s.con.setKeyLabel(4, "CAR1");
        s.con.setKeyLabel(6, "x");
        s.con.setKeyLabel(8, "y");
        double t = 0;
        for (const KeyText& k : c.keys) s.at(rel(t += 1)).press(k);
        s.at(rel(t + 0.5)).wake();
        s.run(runRaceFormat);
        EXPECT_EQ(enabledKeys(s), c.enabled);
        EXPECT_EQ(s.state.lapCount[1], c.leaderLaps);
        EXPECT_EQ(s.state.timerStart[1] != Hundredths{}, c.leaderTimer);
        if (c.enabled.empty()) {
            EXPECT_FALSE(s.con.keyLineShown());
            EXPECT_EQ(s.screen(1, 3),
                      "                          Software by VELDO RACING\n"
                      "                          TORVANEX  v1.1\n");
        } else {
            EXPECT_TRUE(s.con.keyLineShown());
            EXPECT_EQ(labels(s), c.labels);
        }
    }
}

TEST(RaceScreen, LayoutOnEntry) {
    RaceScenario s;
    s.wake();
    s.run(runRaceFormat);
    EXPECT_EQ(s.text(4, 1, 80),
              " LAP  LEADER         SPLIT      LAP  DRIVER        SPLIT        LAP PURSUIT     ");
    EXPECT_EQ(s.row(24), std::string(kStatusLine) + "   ");
    EXPECT_EQ(s.screen(5, 23), std::string(18, '\n'));
    EXPECT_EQ(s.text(25, 1, 16), "1       2       ");
    EXPECT_EQ(s.text(25, 49, 32), "7       8       9Initiz 10Quit  ");
}

// A press of F7 made while the pass holds the keys runs as F7 is enabled again; F9, which it
// disabled, must stay off, or a stray F9 would wipe the race.
TEST(RaceScreen, F7DuringAPassLeavesF9Disabled) {
    RaceScenario s;
    allStartRace(s, 3);
    s.at(rel(200)).press(F10);
    s.run(runRaceFormat);
    const auto before = s.state.historyLine;

    s.at(rel(210)).wake().press(F7);  // arrives during the pass that the wake-up starts
    s.at(rel(215)).press(F9);
    s.at(rel(216)).wake();
    s.run(runRaceFormat);
    EXPECT_EQ(s.keys().state(9), TrapState::Disabled);
    EXPECT_EQ(enabledKeys(s), kKartKeys);
    EXPECT_EQ(s.state.historyLine, before);
    EXPECT_EQ(s.state.lapCount[1], 3);
}

TEST(RaceScreen, FirstLapFromTheAllStartOrFromTheFirstCrossing) {
    {
        SCOPED_TRACE("F9, F5, F1: the first F1 completes lap 1");
        RaceScenario s;
        s.at(rel(0)).press(F9).at(rel(2)).press(F5).at(rel(63.5)).press(F1);
        s.run(runRaceFormat);
        EXPECT_EQ(s.state.lapCount[1], 1);
        EXPECT_EQ(s.state.history(1, 1), "  1   1:01.5 ");
        EXPECT_EQ(s.text(5, 1, 13), "  1   1:01.5 ");
        EXPECT_EQ(s.state.firstLapStart, rel(2));
    }
    {
        SCOPED_TRACE("F9, F1, F2, F3: the first crossings only start the laps");
        RaceScenario s;
        s.at(rel(0)).press(F9);
        crossings(s, 2);
        s.at(rel(6.5)).wake();
        s.run(runRaceFormat);
        EXPECT_EQ(s.state.lapCount, (SessionState::Columns<int>{0, 0, 0, 0, 0, 0}));
        // Nothing recorded; the running timers show on row 5.
        EXPECT_EQ(
            s.row(5),
            "      0:04.0                         0:03.0                          0:01.0     ");
    }
    {
        SCOPED_TRACE("F9, F1, F2, F3: the next crossings complete lap 1");
        RaceScenario s;
        s.at(rel(0)).press(F9);
        crossings(s, 2);
        crossings(s, 63.5);
        s.run(runRaceFormat);
        EXPECT_EQ(s.state.lapCount, (SessionState::Columns<int>{0, 1, 1, 1, 1, 1}));
        EXPECT_EQ(s.state.history(1, 1), "  1   1:01.5 ");
        EXPECT_EQ(s.state.history(3, 1), "  1   1:01.5 ");
        EXPECT_EQ(s.state.history(2, 1), "      0:01.5 ");
        EXPECT_EQ(s.state.firstLapStart, rel(2));
    }
}

TEST(RaceScreen, ScratchFileIsCreatedEmptyAndClosedWhenTheRunEnds) {
    RaceScenario s;
    {
        std::ofstream old(s.dir() / RaceScratchFile::kName);
        old << "old contents";
    }
    s.wake();
    s.run(runRaceFormat);  // ends in the middle of the loop
    ASSERT_TRUE(std::filesystem::exists(s.dir() / RaceScratchFile::kName));
    EXPECT_EQ(std::filesystem::file_size(s.dir() / RaceScratchFile::kName), 0u);
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        auto target = std::filesystem::read_symlink(fd.path(), ec);
        EXPECT_NE(target.filename(), RaceScratchFile::kName) << "still open";
    }
}

TEST(RaceScreen, WorksWithoutTheScratchFile) {
    RaceScenario s;
    std::filesystem::create_directory(s.dir() / RaceScratchFile::kName);  // cannot be created
    allStartRace(s, 2);
    s.run(runRaceFormat);
    EXPECT_EQ(s.state.lapCount[5], 2);
    EXPECT_EQ(s.text(6, 1, 13), "  2   1:01.5 ");
}

// Records every change of the page shown, with the reading at which it was shown.
class RecordingTerminal : public ScriptedTerminal {
public:
    using ScriptedTerminal::ScriptedTerminal;
    void show(const Page& page) override {
        ScriptedTerminal::show(page);
        if (!shows.empty() && same(shows.back().second, page)) return;
        // Only the last page shown at a reading is what the operator sees at it.
        if (!shows.empty() && shows.back().first == clock()) shows.pop_back();
        if (shows.empty() || !same(shows.back().second, page)) shows.emplace_back(clock(), page);
    }
    static bool same(const Page& a, const Page& b) {
        for (int r = 1; r <= kRows; ++r)
            for (int c = 1; c <= kColumns; ++c)
                if (!(a.cell(r, c) == b.cell(r, c))) return false;
        return a.cursorRow() == b.cursorRow() && a.cursorColumn() == b.cursorColumn();
    }
    std::vector<std::pair<Hundredths, Page>> shows;
};

// Waiting between passes must show, at every reading, the page that passing without pause
// shows. The busy loop is imitated with a wake-up at every hundredth of a second.
TEST(RaceScreen, IdleLoopShowsWhatABusyLoopShows) {
    struct Press {
        double at;
        KeyText key;
    };
    std::vector<Press> presses{{0, F9}, {3.37, F5}};
    for (double t : {64.81, 126.3, 187.99})
        for (auto [gap, key] : {std::pair{0.0, F1}, {1.47, F2}, {2.93, F3}})
            presses.push_back({t + gap, key});
    presses.push_back({195.55, F10});
    // This press arrives while a pass holds the keys; its handler runs as the pass ends.
    const Hundredths duringPass = rel(126.3 + 1.47);
    const Hundredths last = rel(200);

    auto record = [&](bool busy) {
        RaceScenario dir;  // for its folder
        RecordingTerminal term(rel(-5));
        std::size_t next = 0;
        for (Hundredths h = rel(-5); h <= last; ++h) {
            bool pressed = false;
            if (h == duringPass) term.add({h, KeyText{}});
            for (; next < presses.size() && rel(presses[next].at) == h; ++next, pressed = true)
                term.add({h, presses[next].key});
            if (busy && !pressed) term.add({h, KeyText{}});
        }
        term.add({last, KeyText{}});
        Console con(term);
        SessionState state;
        storeStartUpValues(state);
        Context ctx{state, con};
        dir.run([&](Context&) {
            runRaceFormat(ctx);
            con.waitAnyKey();
        });
        return term.shows;
    };
    auto idle = record(false);
    auto busy = record(true);
    ASSERT_GT(busy.size(), 150u);
    ASSERT_EQ(idle.size(), busy.size());
    for (std::size_t i = 0; i < idle.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(idle[i].first, busy[i].first);
        EXPECT_TRUE(RecordingTerminal::same(idle[i].second, busy[i].second))
            << "idle:\n"
            << idle[i].second.rowText(5) << "\nbusy:\n"
            << busy[i].second.rowText(5);
        if (HasFailure()) break;
    }
}

}  // namespace
}  // namespace tvx::test
