#include "journal/journal_recorder.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include "core/characters.h"
#include "journal/journal_fixtures.h"
#include "practice/practice_screen.h"
#include "session/session_screen.h"
#include "shell/program.h"
#include "support/scenario.h"

namespace tvx::test {
namespace {

struct RecorderTest : testing::Test {
    TempFolder temp;
    JournalStore store{temp / "torvanex"};
    JournalRecorder recorder{store};
    Scenario s{secs(36000)};

    void attach() {
        s.ctx.events = &recorder;
        s.keys().setObserver(&recorder);
    }
    std::vector<SessionInfo> sessions() const { return store.list(); }
};

TEST_F(RecorderTest, TheJournalHoldsTheMenuSettingsTheKeysTakenAndWhatFollowed) {
    attach();
    s.answer("i").press('7').answer("0.8");
    s.at(secs(36010)).press('1').at(secs(36012.5)).press(F9).at(secs(36013)).press(F5).press(F7);
    s.at(secs(36075.25)).press(F1).at(secs(36080)).press(F10);
    s.at(secs(36090)).press('8').answer("r.txt").press('8').answer("missing/r.txt").press('x');
    s.at(secs(36100)).press('6').answer("30").press(ESC).answer("y");
    s.runMenu(programActions());
    s.keys().setObserver(nullptr);
    ASSERT_EQ(sessions().size(), 1u);
    // The header's settings are those of the menu before "1"; the keys that led from there to
    // the start come first, at the start's reading; F7, pressed while disabled, was never taken.
    EXPECT_EQ(readFile(sessions()[0].path),
              "torvanex-journal 1\n"
              "origin 2026-12-23\n"
              "format race\n"
              "start 3601250\n"
              "set units -1\n"
              "set race-minutes 45\n"
              "set race-seconds 270000\n"
              "set track-length 0.8\n"
              "set mode \"\"\n"
              "set clock-running 0\n"
              "set car-names \"\" \"\" \"\" \"\" \"\"\n"
              "set intervals 0\n"
              "set split-lines 0 0 0\n"
              "set lap-start 0 0 0 0 0\n"
              "set interval-count 0 0 0 0 0\n"
              "set max-laps-practice 0\n"
              "set max-laps-split 0\n"
              "set green-flag 0\n"
              "set race-end 0\n"
              "key 3601250 \"1\"\n"
              "key 3601250 F9\n"
              "key 3601300 F5\n"
              "key 3607525 F1\n"
              "key 3608000 F10\n"
              "key 3609000 \"8\"\n"
              "key 3609000 \"r\"\nkey 3609000 \".\"\nkey 3609000 \"t\"\nkey 3609000 \"x\"\nkey "
              "3609000 \"t\"\n"
              "key 3609000 \"\\r\"\n"
              "save ok\n"
              "key 3609000 \"8\"\n"
              "key 3609000 \"m\"\nkey 3609000 \"i\"\nkey 3609000 \"s\"\nkey 3609000 \"s\"\nkey "
              "3609000 \"i\"\n"
              "key 3609000 \"n\"\nkey 3609000 \"g\"\nkey 3609000 \"/\"\n"
              "key 3609000 \"r\"\nkey 3609000 \".\"\nkey 3609000 \"t\"\nkey 3609000 \"x\"\nkey "
              "3609000 \"t\"\n"
              "key 3609000 \"\\r\"\n"
              "save failed \"the folder does not exist\"\n"
              "key 3609000 \"x\"\n"
              "key 3610000 \"6\"\nkey 3610000 \"3\"\nkey 3610000 \"0\"\nkey 3610000 \"\\r\"\n"
              "note session length 30 minutes\n"
              "key 3610000 \"\\e\"\nkey 3610000 \"y\"\nkey 3610000 \"\\r\"\n"
              "end\n");
    EXPECT_TRUE(sessions()[0].finished);
    EXPECT_FALSE(sessions()[0].locked);
}

TEST_F(RecorderTest, AWriteThatFailsIsShownOnceOnRow24AndTimingGoesOn) {
    int full = ::open("/dev/full", O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(full, 0);
    recorder.carryOn(std::make_unique<JournalFile>(full, "/dev/full"));
    attach();
    SessionState& st = s.state;
    st.clockRunning = 1;
    st.greenFlagTime = secs(35990);
    drawStatusLine(s.con);
    drawLapsRemaining(s.ctx, " 12");
    const std::string message =
        fittedTo("  Journal not written: No space left on device", kLapsLeftColumn - 1);
    // The row as a refresh without a journal draws it.
    Scenario plain{secs(36000)};
    plain.state = st;
    drawStatusLine(plain.con);
    drawLapsRemaining(plain.ctx, " 12");
    refreshStatusLine(plain.ctx);

    refreshStatusLine(s.ctx);
    EXPECT_EQ(s.row(24), message + " 12" + std::string(7, ' '));  // the laps remaining stay
    EXPECT_EQ(st.lastTickTime, secs(36000));  // the next refresh is a second away
    refreshStatusLine(s.ctx);
    EXPECT_EQ(s.row(24), plain.row(24));

    // The practice screen carries on timing with the journal failing.
    s.at(secs(36001)).press(F9).at(secs(36002)).press(F1).at(secs(36063.5)).press(F1);
    s.run(runPracticeScreen);
    EXPECT_EQ(st.history(1, 1), "  1   1:01.5 ");
    EXPECT_EQ(s.row(24).find("Journal"), std::string::npos);  // shown once only
    s.keys().setObserver(nullptr);
}

}  // namespace
}  // namespace tvx::test
