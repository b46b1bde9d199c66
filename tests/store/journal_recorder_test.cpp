#include "store/journal_recorder.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/characters.h"
#include "practice/practice_screen.h"
#include "session/context.h"
#include "session/session_screen.h"
#include "shell/program.h"
#include "store/journal_fixtures.h"
#include "support/scenario.h"

namespace tvx::test {
namespace {

namespace fs = std::filesystem;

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
    // The clock moves on to `reading`, as while the program waits.
    void clockTo(Hundredths reading) {
        s.term.add({reading, {}});
        (void)s.term.waitKey(reading);
    }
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
              "save ok \"" +
                  (s.dir() / "r.txt").string() +  // the file's full path, as the save said it
                  "\"\n"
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
                  "end\n"
                  "summary race 3601250 3610000 \"Leader\" 1 \"Driver\" 0 \"Pursuit\" 0\n");
    EXPECT_TRUE(sessions()[0].finished);
    EXPECT_FALSE(sessions()[0].locked);
}

TEST_F(RecorderTest, AWriteThatFailsIsShownOnceOnRow24AndTimingGoesOn) {
    int full = ::open("/dev/full", O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(full, 0);
    recorder.carryOn(std::make_unique<JournalFile>(full, "/dev/full"), raceHeader());
    attach();
    SessionState& st = s.state;
    st.clockRunning = 1;
    st.greenFlagTime = secs(35990);
    drawStatusLine(s.con);
    drawLapsRemaining(s.ctx, " 12");
    const std::string message =
        fittedTo("  Journal not written: No space left on device", kLapsLeftColumn - 1);
    refreshStatusLine(s.ctx);
    EXPECT_EQ(s.row(24), message + " 12" + std::string(7, ' '));  // the laps remaining stay
    EXPECT_EQ(st.lastTickTime, secs(36000));  // the next refresh is a second away
    // In view for five seconds, however often the row is refreshed meanwhile.
    clockTo(secs(36004.99));
    refreshStatusLine(s.ctx);
    EXPECT_EQ(s.row(24), message + " 12" + std::string(7, ' '));
    clockTo(secs(36005));
    refreshStatusLine(s.ctx);
    // The row as a refresh without a journal draws it then.
    Scenario later{secs(36005)};
    later.state = st;
    drawStatusLine(later.con);
    drawLapsRemaining(later.ctx, " 12");
    refreshStatusLine(later.ctx);
    // The labels and figures are back; the mark says presses are still held back.
    EXPECT_EQ(s.row(24), "J!" + later.row(24).substr(2));

    // The practice screen carries on timing with the journal failing.
    s.at(secs(36006)).press(F9).at(secs(36007)).press(F1).at(secs(36068.5)).press(F1);
    s.run(runPracticeScreen);
    EXPECT_EQ(st.history(1, 1), "  1   1:01.5 ");
    EXPECT_EQ(s.row(24).find("Journal"), std::string::npos);  // shown once only
    s.keys().setObserver(nullptr);
}

TEST_F(RecorderTest, WhileKeysAreHeldBackRow24KeepsAMarkAndSaysWhenTheyAreWrittenAgain) {
    const std::string path = temp / "held.tvj";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    recorder.carryOn(std::make_unique<JournalFile>(fd, path), raceHeader());  // "resume" is in
    SessionState& st = s.state;
    st.clockRunning = 1;
    st.greenFlagTime = secs(35990);
    drawStatusLine(s.con);
    // The row as a refresh without a journal draws it at a reading.
    auto plainRow = [&st](Hundredths reading) {
        Scenario plain{reading};
        plain.state = st;
        drawStatusLine(plain.con);
        refreshStatusLine(plain.ctx);
        return plain.row(24);
    };
    s.ctx.events = &recorder;
    {
        FileSizeLimit full(readFile(path).size());
        recorder.keyTaken(F1, secs(36000));
        refreshStatusLine(s.ctx);  // the reason, once, for five seconds
        EXPECT_EQ(s.row(24).substr(0, 38), "  Journal not written: File too large ");
        for (double at : {36005.0, 36006.0, 36007.0}) {
            clockTo(secs(at));
            refreshStatusLine(s.ctx);
            EXPECT_EQ(s.row(24), "J!" + plainRow(secs(at)).substr(2));
        }
        EXPECT_EQ(readFile(path), "resume\n");
    }
    // Tried again at the next refresh, with no press needed: every key is in the file.
    clockTo(secs(36008));
    refreshStatusLine(s.ctx);
    EXPECT_EQ(readFile(path), "resume\nkey 3600000 F1\n");
    EXPECT_EQ(s.row(24).substr(0, 48), "  Journal written again: every press is in it   ");
    clockTo(secs(36012.99));
    refreshStatusLine(s.ctx);
    EXPECT_EQ(s.row(24).substr(0, 48), "  Journal written again: every press is in it   ");
    clockTo(secs(36013));
    refreshStatusLine(s.ctx);
    EXPECT_EQ(s.row(24), plainRow(secs(36013)));
}

TEST_F(RecorderTest, AJournalRemovedWhileTheSessionRunsIsWrittenAnewAtTheNextKey) {
    const std::string folder = temp / "torvanex";
    const struct {
        const char* name;
        std::function<void(const std::string& journal)> remove;
    } cases[] = {
        {"the state folder", [&](const std::string&) { fs::remove_all(folder); }},
        {"the journal", [](const std::string& journal) { fs::remove(journal); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        JournalRecorder rec{store};
        s.ctx.events = &rec;
        s.state.modeTag = "pract";
        s.state.clockRunning = 1;
        rec.atMenu(s.state);
        rec.keyTaken(F9, secs(36000));
        rec.sessionStarted(s.ctx);
        rec.keyTaken(F1, secs(36001));
        const std::string path = rec.currentPath();
        const std::string before = readFile(path);
        c.remove(path);
        rec.keyTaken(F1, secs(36062.5));
        // A new journal at once, under the session's name, with everything in it.
        EXPECT_EQ(rec.currentPath(), path);
        EXPECT_EQ(readFile(path), before + "key 3606250 F1\n");
        refreshStatusLine(s.ctx);
        EXPECT_EQ(s.row(24).substr(0, 65),
                  "  Journal removed: the session is written anew into a new journal");
        rec.keyTaken(F2, secs(36063));
        EXPECT_TRUE(readFile(path).ends_with("key 3606250 F1\nkey 3606300 F2\n"));
        s.ctx.events = &noSessionEvents();
    }
}

}  // namespace
}  // namespace tvx::test
