// Presses on the three timing screens: each handled at the reading it came, however the loop
// was busy when it came, and the key traps the screens rely on.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "practice/car_identifiers.h"
#include "race/race_screen.h"
#include "session/session_screen.h"
#include "split/split_setup.h"
#include "support/scenario.h"

namespace tvx::test {
namespace {

constexpr double kStart = 36000;  // 10:00:00, where every scenario here begins
Hundredths rel(double seconds) { return secs(kStart + seconds); }

struct StoredLine {
    int column, entry;
    std::string text;
};

struct TimingScreen {
    const char* name;
    std::function<void(Context&)> run;
    std::function<void(Scenario&)> script;
    double start;                     // the session's green flag
    std::vector<StoredLine> entries;  // what the presses of the script record
};

// The session starts at 1.20, the first mark comes at 2.30 and two more at 11.40 and 11.70,
// each some hundredths after a wake-up of the loop (a tick, or the quiet practice and race
// start screens woken at 1.00), so a slow poll can bring it in.
const TimingScreen kScreens[] = {
    {"practice",
     runPracticeFormat,
     [](Scenario& s) {
         s.press('9').at(rel(1)).wake().at(rel(1.20)).press(F9);
         for (double t : {2.30, 11.40, 11.70}) s.at(rel(t)).press(F1);
     },
     1.20,
     {{1, 1, "  1   0:09.1 "}, {1, 2, "  2   0:00.3 "}}},
    {"split",
     runSplitFormat,
     [](Scenario& s) {
         s.press('6').answer("2").press('9');  // two intervals a lap, the session starts now
         for (double t : {2.30, 11.40, 11.70}) s.at(rel(t)).press(F1);
     },
     0,
     {{1, 1, "  1   1   0:09.1 "}, {1, 2, "  1   2   0:00.3 "}, {1, 3, "  1       0:09.4 "}}},
    {"race",
     runRaceFormat,
     [](Scenario& s) {
         s.at(rel(1)).wake().at(rel(1.20)).press(F9).at(rel(2.30)).press(F5);
         s.at(rel(11.40)).press(F1).at(rel(11.70)).press(F2);
     },
     1.20,
     {{1, 1, "  1   0:09.1 "}, {3, 1, "  1   0:09.4 "}}},
};

// Whichever poll of the loop a press arrives in, before a pass, while it holds its keys or
// just before it would sleep, the press is handled at its own reading, and a second press a
// moment later still counts. The sweep goes on until no wake-up is followed by that many polls.
TEST(TimingScreens, APressThatArrivesWhileTheLoopPollsIsHandledAtItsReading) {
    for (const TimingScreen& screen : kScreens) {
        int nth = 1;
        for (;; ++nth) {
            ASSERT_LT(nth, 1000) << screen.name;
            Scenario s{rel(0)};
            s.term.slowPoll(nth, secs(0.5));
            screen.script(s);
            s.at(rel(13)).wake();
            s.run(screen.run);
            if (s.term.slowPollArrivals() == 0) break;
            const SessionState& st = s.state;
            EXPECT_EQ(st.greenFlagTime, rel(screen.start)) << screen.name << " poll " << nth;
            for (const StoredLine& e : screen.entries)
                EXPECT_EQ(st.history(e.column, e.entry), e.text)
                    << screen.name << " poll " << nth << " entry " << e.column << "/" << e.entry;
            EXPECT_EQ(st.crossTime[screen.entries.back().column], rel(11.70))
                << screen.name << " poll " << nth;
        }
        EXPECT_GT(nth, 1) << screen.name;  // some poll brought a press in
    }
}

// A format as a test reaches its timing screen: the keys that lead there at the current
// reading, and a short session timed from reading 1 to 14, left with F10 at 20.
struct Format {
    const char* name;
    std::function<void(Context&)> run;
    std::function<void(Scenario&)> enter;
    std::function<void(Scenario&)> session;
    bool continues;  // has F7 (the split screen starts a session of its own as it opens)
};

const Format kRace{"race", runRaceFormat, [](Scenario&) {},
                   [](Scenario& s) {
                       // A whole rotation: F1 is the next key however F7 carries it on.
                       s.at(rel(1)).press(F9).at(rel(2)).press(F5);
                       s.at(rel(12)).press(F1).at(rel(13)).press(F2).at(rel(14)).press(F3);
                   },
                   true};
const Format kPractice{"practice", runPracticeFormat, [](Scenario& s) { s.press('9'); },
                       [](Scenario& s) {
                           s.at(rel(1)).press(F9).at(rel(2)).press(F1).at(rel(3)).press(F2);
                           s.at(rel(12.5)).press(F1);
                       },
                       true};
const Format kSplit{"split", runSplitFormat,
                    [](Scenario& s) { s.press('6').answer("2").press('9'); },
                    [](Scenario& s) {
                        for (double t : {2.0, 3.0, 12.5}) s.at(rel(t)).press(F1);
                    },
                    false};

void timeSession(Scenario& s, const Format& f) {
    f.enter(s);
    f.session(s);
    s.at(rel(20)).press(F10);
    s.run(f.run);
}

// The session tables hold another format's session: a timing screen entered after it (at 30,
// looked at from 35.5) shows none of that session's karts, though row 24's elapsed time counts
// on; it offers no F7, and F7 with a kart key there leave the other session as it was.
TEST(TimingScreens, AnotherFormatsSessionIsNeitherShownNorContinued) {
    struct Case {
        const Format& before;
        const Format& screen;
    };
    const Case cases[] = {{kPractice, kRace},  {kSplit, kRace}, {kRace, kPractice},
                          {kSplit, kPractice}, {kRace, kSplit}, {kPractice, kSplit}};
    for (const Case& c : cases) {
        for (bool pressF7 : {false, true}) {
            SCOPED_TRACE(std::string(c.screen.name) + " after " + c.before.name +
                         (pressF7 ? ", F7 pressed" : ""));
            auto visit = [&](Scenario& s) {
                s.at(rel(30));
                c.screen.enter(s);
                if (pressF7) s.at(rel(31)).press(F7).at(rel(32)).press(F1);
                s.at(rel(35.5)).wake();
                s.run(c.screen.run);
            };
            Scenario fresh{rel(0)};  // the same screen with no session before it
            visit(fresh);

            Scenario s{rel(0)};
            timeSession(s, c.before);
            const SessionState kept = s.state;
            ASSERT_GT(kept.lapCount[1], 0);
            visit(s);

            EXPECT_EQ(s.screen(1, 23), fresh.screen(1, 23));
            EXPECT_EQ(s.row(25), fresh.row(25));
            EXPECT_EQ(s.keys().state(7), TrapState::Disabled);
            const Seconds elapsed = std::chrono::floor<Seconds>(rel(35.5) - s.state.greenFlagTime);
            EXPECT_EQ(s.text(24, 18, 5), statusTimeText(elapsed));
            if (c.screen.continues) {
                EXPECT_EQ(s.state.greenFlagTime, kept.greenFlagTime);
                EXPECT_EQ(s.state.lapCount, kept.lapCount);
                EXPECT_EQ(s.state.timerStart, kept.timerStart);
                EXPECT_EQ(s.state.historyLine, kept.historyLine);
            }
        }
    }
}

// A visit to another format's screen, left without a session, leaves a session to continue:
// F7 on its own screen carries it on and the next mark completes a lap.
TEST(TimingScreens, F7ContinuesTheOwnFormatAfterAnotherScreenWasVisited) {
    struct Case {
        const Format& session;
        const Format& visited;
    };
    for (const Case& c : {Case{kPractice, kRace}, Case{kRace, kPractice}}) {
        SCOPED_TRACE(std::string(c.session.name) + " after a visit to " + c.visited.name);
        Scenario s{rel(0)};
        timeSession(s, c.session);
        const int laps = s.state.lapCount[1];
        s.at(rel(25));
        c.visited.enter(s);
        s.at(rel(26)).press(F10);
        s.run(c.visited.run);

        s.at(rel(30));
        c.session.enter(s);
        s.at(rel(30.5)).wake();
        s.run(c.session.run);
        EXPECT_EQ(s.con.keyLabel(7), "Cont");
        s.at(rel(31));
        c.session.enter(s);  // entered again: the last run ended as the script did
        s.at(rel(31.5)).press(F7).at(rel(40)).press(F1).at(rel(41)).wake();
        s.run(c.session.run);
        EXPECT_EQ(s.state.lapCount[1], laps + 1);
    }
}

// F10's handler disables F9: pressed together on the practice start screen after a session,
// F10 ends the screen and the F9 behind it must not wipe the session first or after.
TEST(KeyTraps, QuitAndStartInOnePassKeepTheSession) {
    Scenario s{rel(0)};
    s.press('9').at(rel(1)).press(F9).at(rel(2)).press(F1).at(rel(12.50)).press(F1);
    s.at(rel(20)).press(F10);
    s.run(runPracticeFormat);
    ASSERT_EQ(s.state.lapCount[1], 1);

    s.at(rel(30)).press('9').at(rel(31)).press(F10).press(F9);
    s.runFromMenu(runPracticeFormat);
    EXPECT_EQ(s.state.greenFlagTime, rel(1));
    EXPECT_EQ(s.state.lapCount[1], 1);
    EXPECT_EQ(s.state.history(1, 1), "  1   0:10.5 ");
    EXPECT_EQ(s.text(13, 1, 21), "  PRESS KEY TO SELECT");
    for (int n = 1; n <= 10; ++n) EXPECT_EQ(s.keys().state(n), TrapState::Disabled) << n;
}

}  // namespace
}  // namespace tvx::test

namespace tvx::test {
namespace {

// Notices for row 24, each given once when its reading has come, as the journal gives its own.
struct TimedNotices : SessionEvents {
    Context* ctx = nullptr;
    std::vector<std::pair<Hundredths, std::string>> due;
    std::optional<std::string> takeNotice() override {
        if (due.empty() || ctx->clock() < due.front().first) return std::nullopt;
        std::string text = due.front().second;
        due.erase(due.begin());
        return text;
    }
};

// Every notice stays in view for five seconds, one after the other, on every timing screen;
// the correction menu, on the label line, leaves them in view.
TEST(TimingScreens, EachNoticeStaysInViewForFiveSeconds) {
    const std::string labels = "  ELAPSED TIME =";
    struct Case {
        const char* what;
        std::vector<std::pair<double, KeyText>> keys;  // after the session, from 15 on
        std::vector<std::pair<double, std::string>> row24;
    };
    const Case cases[] = {
        {"two notices a second apart",
         {},
         {{14.5, labels},
          {15.5, "  Notice one"},
          {19.9, "  Notice one"},
          {20.5, "  Notice two"},
          {24.9, "  Notice two"},
          {25.5, labels}}},
        {"a correction menu meanwhile",
         {{16, F8}, {17, ESC}},
         {{16.5, "  Notice one"},
          {17.5, "  Notice one"},
          {19.9, "  Notice one"},
          {20.5, "  Notice two"},
          {25.5, labels}}},
    };
    for (const Format* f : {&kRace, &kPractice, &kSplit}) {
        for (const Case& c : cases) {
            for (const auto& [at, text] : c.row24) {
                SCOPED_TRACE(std::string(f->name) + ", " + c.what + ", at " + std::to_string(at));
                Scenario s{rel(0)};
                TimedNotices notices;
                notices.ctx = &s.ctx;
                notices.due = {{rel(15), "  Notice one"}, {rel(16), "  Notice two"}};
                s.ctx.events = &notices;
                f->enter(s);
                f->session(s);
                for (const auto& [keyAt, key] : c.keys) {
                    if (keyAt <= at) s.at(rel(keyAt)).press(key);
                }
                s.at(rel(at)).wake();
                s.run(f->run);
                EXPECT_EQ(s.text(24, 1, static_cast<int>(text.size())), text) << s.row(24);
            }
        }
    }
}

}  // namespace
}  // namespace tvx::test
