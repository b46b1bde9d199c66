#include "store/journal_recorder.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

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
    const std::string savedPath = (s.dir() / "r.txt").string();  // as the save said it
    std::vector<std::string> lines = {
        "origin 2026-12-23",       "format race",
        "start 3601250",           "set units -1",
        "set race-minutes 45",     "set race-seconds 270000",
        "set track-length 0.8",    "set mode \"\"",
        "set clock-running 0",     "set car-names \"\" \"\" \"\" \"\" \"\"",
        "set intervals 0",         "set split-lines 0 0 0",
        "set lap-start 0 0 0 0 0", "set interval-count 0 0 0 0 0",
        "set max-laps-practice 0", "set max-laps-split 0",
        "set green-flag 0",        "set race-end 0",
        "key 3601250 \"1\"",       "key 3601250 F9",
        "key 3601300 F5",          "key 3607525 F1",
        "key 3608000 F10",         "key 3609000 \"8\""};
    for (const char* key : {"r", ".", "t", "x", "t", "\\r"})
        lines.push_back("key 3609000 \"" + std::string(key) + "\"");
    lines.push_back("save ok \"" + savedPath + "\"");
    lines.push_back("key 3609000 \"8\"");
    for (const char* key : {"m", "i", "s", "s", "i", "n", "g", "/", "r", ".", "t", "x", "t", "\\r"})
        lines.push_back("key 3609000 \"" + std::string(key) + "\"");
    lines.push_back("save failed \"the folder does not exist\"");
    lines.push_back("key 3609000 \"x\"");
    for (const char* key : {"6", "3", "0", "\\r"})
        lines.push_back("key 3610000 \"" + std::string(key) + "\"");
    lines.push_back("note session length 30 minutes");
    for (const char* key : {"\\e", "y", "\\r"})
        lines.push_back("key 3610000 \"" + std::string(key) + "\"");
    lines.push_back("end");
    // Every line after the version line with its checksum; the summary with the journal's
    // length before it.
    std::string expected = "torvanex-journal 2\n";
    for (const std::string& line : lines) expected += checkedLine(line) + "\n";
    expected += checkedLine("summary race 3601250 3610000 " + std::to_string(expected.size()) +
                            " \"Leader\" 1 \"Driver\" 0 \"Pursuit\" 0") +
                "\n";
    EXPECT_EQ(readFile(sessions()[0].path), expected);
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
        EXPECT_EQ(readFile(path), checkedLines({"resume"}));
    }
    // Tried again at the next refresh, with no press needed: every key is in the file.
    clockTo(secs(36008));
    refreshStatusLine(s.ctx);
    EXPECT_EQ(readFile(path), checkedLines({"resume", "key 3600000 F1"}));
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
        EXPECT_EQ(readFile(path), before + checkedLines({"key 3606250 F1"}));
        refreshStatusLine(s.ctx);
        EXPECT_EQ(s.row(24).substr(0, 65),
                  "  Journal removed: the session is written anew into a new journal");
        rec.keyTaken(F2, secs(36063));
        EXPECT_TRUE(readFile(path).ends_with(checkedLines({"key 3606250 F1", "key 3606300 F2"})));
        s.ctx.events = &noSessionEvents();
    }
}

// A session whose journal cannot be made at its start is held back as a failed write is, and
// made, with every key in it, as soon as it can be.
// A practice session's recorder on a store of its own, timing from 10:00:00.
struct PracticeRecorder {
    explicit PracticeRecorder(const std::string& folder) : st{folder} {
        sc.ctx.events = &rec;
        sc.state.modeTag = "pract";
        sc.state.clockRunning = 1;
        sc.state.greenFlagTime = secs(36000);
        drawStatusLine(sc.con);
    }
    // The clock at `reading`: a notice stays five seconds on row 24.
    void at(double reading) {
        sc.term.add({secs(reading), {}});
        (void)sc.term.waitKey(secs(reading));
    }
    JournalStore st;
    JournalRecorder rec{st};
    Scenario sc{secs(36000)};
};

TEST_F(RecorderTest, AJournalThatCannotBeMadeAtTheStartIsMadeAsSoonAsItCanBe) {
    const std::string parent = temp / "state";
    const std::string folder = parent + "/torvanex";
    const struct {
        const char* name;
        std::function<void()> spoil, mend;
        bool heldBack;
    } cases[] = {
        // Its parent is there: the folder is made again at once.
        {"the state folder removed", [&] { fs::remove_all(folder); }, [] {}, false},
        // Its parent is gone too (a medium taken away): nothing is made until it is back.
        {"the folder above removed", [&] { fs::remove_all(parent); },
         [&] { fs::create_directory(parent); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(parent);
        PracticeRecorder p{folder};
        ASSERT_FALSE(p.st.problem());
        JournalStore& st = p.st;
        JournalRecorder& rec = p.rec;
        Scenario& sc = p.sc;
        auto at = [&p](double reading) { p.at(reading); };
        rec.atMenu(sc.state);
        c.spoil();
        rec.keyTaken(F9, secs(36000));
        rec.sessionStarted(sc.ctx);
        rec.keyTaken(F1, secs(36001));
        rec.keyTaken(F1, secs(36062.5));
        refreshStatusLine(sc.ctx);
        if (c.heldBack) {
            EXPECT_EQ(rec.currentPath(), "");
            EXPECT_EQ(sc.row(24).substr(0, 40), "Journal not written: cannot create the s");
            at(36006);
            refreshStatusLine(sc.ctx);
            EXPECT_EQ(sc.row(24).substr(0, 2), "J!");
            EXPECT_FALSE(fs::exists(parent));  // nothing made where the medium was
            c.mend();
            rec.keyTaken(F2, secs(36063));
            at(36007);
            refreshStatusLine(sc.ctx);
            EXPECT_EQ(sc.row(24).substr(0, 48), "  Journal written again: every press is in it   ");
        } else {
            rec.keyTaken(F2, secs(36063));
        }
        ASSERT_NE(rec.currentPath(), "");
        Result<ParsedJournal> read = st.load(rec.currentPath());
        ASSERT_TRUE(read) << read.error().text();
        EXPECT_FALSE(read->damaged());
        EXPECT_EQ(read->header.start, secs(36000));
        EXPECT_EQ(read->events, (std::vector{JournalEvent::keyAt(secs(36000), F9),
                                             JournalEvent::keyAt(secs(36001), F1),
                                             JournalEvent::keyAt(secs(36062.5), F1),
                                             JournalEvent::keyAt(secs(36063), F2)}));
        at(36013);
        refreshStatusLine(sc.ctx);
        EXPECT_EQ(sc.row(24).substr(0, 2), "  ");
    }
}

// A session ended while its presses were held back, and the next one started: the first
// session's journal keeps them and gets them (with its "next" line, and its summary once due)
// as soon as the disk takes them; row 24 keeps the mark until then and says so only then.
TEST_F(RecorderTest, ASessionsHeldBackPressesAreWrittenAfterTheNextSessionStarts) {
    const std::string parent = temp / "state";
    const std::string folder = parent + "/torvanex";
    const struct {
        const char* name;
        bool made;              // the first session's journal was made (its last lines held back)
        bool fullBelowAHeader;  // the file limit leaves no room for the next journal's header
    } cases[] = {{"its last presses held back by a full file", true, false},
                 {"the next session's journal not made at its start either", true, true},
                 {"its journal never made: the folder above taken away", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(parent);
        fs::create_directories(folder);
        PracticeRecorder p{folder};
        JournalStore& st = p.st;
        JournalRecorder& rec = p.rec;
        Scenario& sc = p.sc;
        auto at = [&p](double reading) { p.at(reading); };
        std::optional<FileSizeLimit> full;
        rec.atMenu(sc.state);
        if (!c.made) fs::remove_all(parent);
        rec.keyTaken(F9, secs(36000));
        rec.sessionStarted(sc.ctx);
        const std::string first = rec.currentPath();
        EXPECT_EQ(first.empty(), !c.made);
        rec.keyTaken(F1, secs(36001));
        // Room for a new header, not one more line; or not even for a header.
        if (c.made) full.emplace(c.fullBelowAHeader ? 100 : fs::file_size(first));
        rec.keyTaken(F1, secs(36062.5));
        rec.keyTaken(F10, secs(36070));
        rec.atMenu(sc.state);
        rec.keyTaken(F9, secs(36100));
        rec.sessionStarted(sc.ctx);
        EXPECT_EQ(rec.currentPath().empty(), !c.made || c.fullBelowAHeader);
        rec.keyTaken(F1, secs(36101));
        at(36110);
        refreshStatusLine(sc.ctx);
        at(36116);  // past the notices' five seconds
        refreshStatusLine(sc.ctx);
        EXPECT_EQ(sc.row(24).substr(0, 2), "J!");

        if (full) full->lift();
        if (!c.made) fs::create_directories(folder);
        at(36117);
        refreshStatusLine(sc.ctx);
        EXPECT_EQ(sc.row(24).substr(0, 48), "  Journal written again: every press is in it   ");
        rec.atMenu(sc.state);  // closes the first session's journal

        std::vector<SessionInfo> listed = st.list();
        ASSERT_EQ(listed.size(), 2u);
        const std::string second = rec.currentPath();
        const auto firstSession = std::find_if(listed.begin(), listed.end(),
                                               [&](const auto& i) { return i.path != second; });
        ASSERT_NE(firstSession, listed.end());
        // Finished with its summary, as if the disk had never filled.
        EXPECT_TRUE(firstSession->finished);
        EXPECT_TRUE(firstSession->summary);
        Result<ParsedJournal> read = st.load(firstSession->path);
        ASSERT_TRUE(read) << read.error().text();
        EXPECT_FALSE(read->damaged());
        // Every press up to the one that started the next session, then its name.
        ASSERT_EQ(read->events.size(), 6u);
        EXPECT_EQ(read->events[0], JournalEvent::keyAt(secs(36000), F9));
        EXPECT_EQ(read->events[2], JournalEvent::keyAt(secs(36062.5), F1));
        EXPECT_EQ(read->events[3], JournalEvent::keyAt(secs(36070), F10));
        EXPECT_EQ(read->events[4], JournalEvent::keyAt(secs(36100), F9));
        EXPECT_EQ(read->events[5].kind, EventKind::Next);
    }
}

// Away from a running clock (the main menu) a journal before is tried at every key.
TEST_F(RecorderTest, AJournalBeforeIsTriedAgainAtAKeyOnTheMenu) {
    PracticeRecorder p{temp / "menu"};
    p.rec.atMenu(p.sc.state);
    p.rec.keyTaken(F9, secs(36000));
    p.rec.sessionStarted(p.sc.ctx);
    const std::string first = p.rec.currentPath();
    {
        FileSizeLimit full(fs::file_size(first));
        p.rec.keyTaken(F1, secs(36001));
        p.rec.atMenu(p.sc.state);
        p.rec.keyTaken(F9, secs(36100));
        p.rec.sessionStarted(p.sc.ctx);
        p.rec.keyTaken(F10, secs(36110));
        p.rec.atMenu(p.sc.state);
    }
    p.rec.keyTaken(KeyText(1, '5'), secs(36120));  // a menu key, no status line drawn
    // Whole now, it got its summary and was set aside as finished.
    const fs::path finished =
        fs::path(first).parent_path() / "finished" / fs::path(first).filename();
    EXPECT_NE(readFile(finished.string()).find("key 3600100 F1"), std::string::npos);
}

TEST_F(RecorderTest, AJournalWhoseHeaderDoesNotFitOnTheDiskIsMadeWhenThereIsRoom) {
    JournalRecorder rec{store};
    s.ctx.events = &rec;
    s.state.modeTag = "race";
    s.state.clockRunning = 1;
    s.state.greenFlagTime = secs(36000);
    drawStatusLine(s.con);
    rec.atMenu(s.state);
    rec.keyTaken(F9, secs(36000));
    {
        FileSizeLimit full(100);  // less than a header
        rec.sessionStarted(s.ctx);
        rec.keyTaken(F1, secs(36060));
        refreshStatusLine(s.ctx);
        clockTo(secs(36006));  // past the notice's five seconds
        refreshStatusLine(s.ctx);
        EXPECT_EQ(s.row(24).substr(0, 2), "J!");
        EXPECT_TRUE(sessions().empty());  // the file that did not take its header is gone
    }
    rec.keyTaken(F1, secs(36120));
    ASSERT_EQ(sessions().size(), 1u);
    Result<ParsedJournal> read = store.load(sessions()[0].path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->events.size(), 3u);
    EXPECT_EQ(read->lastReading, secs(36120));
    clockTo(secs(36007));
    refreshStatusLine(s.ctx);
    EXPECT_EQ(s.row(24).substr(0, 24), "  Journal written again:");
    s.ctx.events = &noSessionEvents();
}

}  // namespace
}  // namespace tvx::test
