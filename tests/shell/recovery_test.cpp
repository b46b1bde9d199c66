// Sessions journaled by the whole program, lost without the quit confirmation (the scripted
// terminal ends a run when its script is used up, as a kill would), then brought back by a new
// run on the same state folder, reported and exported from the command line.
#include "shell/recovery.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "core/characters.h"
#include "core/time_text.h"
#include "race/race_script.h"
#include "replay/session_formats.h"
#include "session/corrections.h"
#include "session/session_screen.h"
#include "shell/program.h"
#include "shell/session_commands.h"
#include "store/journal_fixtures.h"
#include "support/scenario.h"

namespace tvx::test {
namespace {

namespace fs = std::filesystem;

// One run of the program as main starts it: its own scripted terminal inside a clock frame,
// with the sessions journaled in `folder`. The script is written on `s`; the report files go to
// s's folder.
struct JournaledRun {
    Scenario s;
    ClockFrame frame{s.term};
    Console con{frame};
    SessionState state;
    Context ctx{state, con};

    explicit JournaledRun(Hundredths start, CalendarDate date = {2026, 12, 23}) : s(start, date) {}
    void go(const StateFolder& folder) {
        s.run([&](Context&) { runJournaledProgram(ctx, programActions(), folder, &frame); });
    }
    std::string row(int r) const { return con.page().rowText(r); }
};

struct StateDir {
    TempFolder temp;
    StateFolder folder{temp / "torvanex", {}};
    std::vector<SessionInfo> sessions() const { return JournalStore(folder.path).list(); }
    // The journal's lines as a person reads them, without their checksums.
    std::string journal(const std::string& id) const {
        return withoutChecksums(readFile(JournalStore(folder.path).pathOfId(id).value_or("")));
    }
};

// A format's presses from the main menu up to the last crossing, at exact readings with odd
// hundredths, and the reading of that last crossing.
struct FormatCase {
    const char* name;
    std::function<Hundredths(Scenario&)> script;
};

Hundredths scriptRace(Scenario& s) {
    s.at(secs(50000)).press('7').answer("0.8").press('1');
    s.at(secs(50010)).press(F9).at(secs(50011.07)).press(F5);
    Hundredths t = secs(50011.07);
    for (int lap = 1; lap <= 4; ++lap) {
        t += Hundredths{6137 + 11 * lap};
        s.at(t).press(F1).at(t + 153_h).press(F2).at(t + 287_h).press(F3);
    }
    return t + 287_h;
}

Hundredths scriptPractice(Scenario& s) {
    s.at(secs(50000))
        .press('2')
        .press('1')
        .answer("\"Blue, 12\"")
        .press('2')
        .answer("Red \"7\"")
        .press('9');
    s.at(secs(50009.5)).press(F9);
    Hundredths t = secs(50010.5);
    for (int lap = 0; lap <= 3; ++lap) {
        s.at(t + 5911_h * lap).press(F1).at(t + 6003_h * lap + 41_h).press(F2);
    }
    return t + 6003_h * 3 + 41_h;
}

Hundredths scriptSplit(Scenario& s) {
    s.at(secs(50000)).press('3').press('1').answer("Ann").press('6').answer("3").press('9');
    Hundredths t = secs(50001);
    for (int mark = 0; mark <= 7; ++mark) {
        s.at(t + 2017_h * mark + 3_h).press(F1);
        if (mark % 2 == 0) s.at(t + 2017_h * mark + 57_h).press(F2);
    }
    return t + 2017_h * 7 + 3_h;
}

const FormatCase kFormats[] = {
    {"race", scriptRace},
    {"practice", scriptPractice},
    {"split", scriptSplit},
};

// The same presses run through without interruption, then F10 at the last reading and key 8
// a tenth later (keys typed with F10 are thrown away with the timing screen).
std::string uninterruptedReport(const FormatCase& c) {
    Scenario a{secs(49990)};
    a.answer("i");
    Hundredths last = c.script(a);
    a.at(last).press(F10).at(last + 10_h).press('8').answer("report.txt");
    a.runMenu(programActions());
    return a.fileText("report.txt");
}

// The presses journaled, and the run lost after the last one.
Hundredths lostRun(const StateDir& dir, const FormatCase& c) {
    JournaledRun b{secs(49990)};
    b.s.answer("i");
    Hundredths last = c.script(b.s);
    b.go(dir.folder);
    return last;
}

// The laps remaining the table of formats gives the live views is the figure each format's
// own screen shows at the last press.
TEST(SessionFormats, LapsRemainingIsWhatEachFormatsScreenShows) {
    auto trimmed = [](std::string text) {
        text.erase(0, text.find_first_not_of(' '));
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    };
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.name);
        Scenario s{secs(49990)};
        s.answer("i");
        c.script(s);
        s.runMenu(programActions());
        const SessionFormat* format = sessionFormat(s.state.modeTag);
        ASSERT_NE(format, nullptr);
        const std::optional<std::string> figure = format->lapsRemaining(s.state);
        ASSERT_TRUE(figure);
        EXPECT_EQ(trimmed(s.text(24, kLapsLeftColumn, 10)), trimmed(*figure));
    }
}

TEST(Recovery, ALostSessionComesBackAndReportsAsAnUninterruptedRunWould) {
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.name);
        const std::string expected = uninterruptedReport(c);
        ASSERT_FALSE(expected.empty());
        StateDir dir;
        const Hundredths last = lostRun(dir, c);
        ASSERT_EQ(dir.sessions().size(), 1u);
        const SessionInfo lost = dir.sessions()[0];
        EXPECT_FALSE(lost.finished);

        JournaledRun b2{last};
        b2.s.answer("y").at(last + 10_h).press('8').answer("report.txt");
        b2.go(dir.folder);
        EXPECT_EQ(b2.s.fileText("report.txt"), expected);
        EXPECT_EQ(b2.row(13), "  PRESS KEY TO SELECT" + std::string(59, ' '));

        // The command line writes the same bytes from the journal.
        TempFolder out;
        CommandLine done = reportSession(dir.folder, lost.id, out / "again.txt");
        EXPECT_EQ(done.exitStatus, 0) << done.text;
        EXPECT_EQ(readFile(out / "again.txt"), expected);
    }
}

// Each format with its mistakes corrected at the track: a double press undone, the racer
// passing the leader, a follower missed and its lap split, a pit lap not counting, a timing
// point missed and inserted; menu keys and timing keys interleaved.
Hundredths scriptCorrectedRace(Scenario& s) {
    s.at(secs(50000)).press('7').answer("0.8").press('1');
    const Hundredths t = secs(50011.07);
    s.at(secs(50010)).press(F9).at(t).press(F5);
    auto at = [&](double after, const KeyText& k) { s.at(t + secs(after)).press(k); };
    at(61.48, F1), at(63.01, F2), at(63.31, F2), at(63.5, F6), at(64.35, F3);
    at(122.50, F2), at(123.40, F1), at(125.90, F3);
    at(184.00, F1), at(185.20, F2);
    at(245.00, F1), at(246.10, F2), at(247.50, F3), at(248, F8), at(248.5, KeyText("S"));
    at(249, KeyText("3"));
    return t + secs(249.5);
}

Hundredths scriptCorrectedPractice(Scenario& s) {
    s.at(secs(50000)).press('2').press('1').answer("Blue").press('9');
    s.at(secs(50009.5)).press(F9);
    const Hundredths t = secs(50010.5);
    auto at = [&](double after, const KeyText& k) { s.at(t + secs(after)).press(k); };
    at(0, F1), at(59.11, F1), at(59.41, F1), at(60, F6), at(118.22, F1), at(213.22, F1);
    at(213.5, F8), at(213.7, ESC);  // a menu left without a choice
    at(214, F8), at(214.5, KeyText("N")), at(215, F2), at(215.5, KeyText("1")), at(272.33, F1);
    return t + secs(272.5);
}

Hundredths scriptCorrectedSplit(Scenario& s) {
    s.at(secs(50000)).press('3').press('1').answer("Ann").press('6').answer("3").press('9');
    const Hundredths t = secs(50001);
    auto at = [&](double after, const KeyText& k) { s.at(t + secs(after)).press(k); };
    for (double m : {0.0, 20.17, 40.34, 60.51, 80.68, 121.02}) at(m, F1);
    at(121.5, F8), at(122, KeyText("I")), at(122.5, KeyText("1"));
    for (double m : {141.19, 161.36, 181.53}) at(m, F1);
    return t + secs(181.6);
}

// Corrections of older laps chosen on the menu: two crossings missed in lap 2, split in the
// three laps it holds; a double press in lap 5 dropped while kart 2 crosses; lap 1 typed and
// made not counting; a choice taken back with Esc.
Hundredths scriptChosenLapsPractice(Scenario& s) {
    s.at(secs(50000)).press('2').press('1').answer("Blue").press('9');
    s.at(secs(50009.5)).press(F9);
    const Hundredths t = secs(50010.5);
    auto at = [&](double after, const KeyText& k) { s.at(t + secs(after)).press(k); };
    const KeyText up = keys::extended(keys::kScanUp);
    for (double m : {0.0, 60.1, 240.4, 300.5, 330.0, 360.6}) at(m, F1);
    at(361, F8), at(361.5, KeyText("S")), at(362, KeyText("1")), at(362.5, up), at(363, up);
    at(363.5, up), at(364, ENTER), at(364.5, ENTER);
    at(365, F8), at(365.5, KeyText("D")), at(366, KeyText("1")), at(366.5, up), at(367, F2);
    at(367.5, ENTER);
    at(368, F8), at(368.5, KeyText("S")), at(369, KeyText("1")), at(369.5, ESC);
    at(370, F8), at(370.5, KeyText("N")), at(371, KeyText("1")), at(371.5, KeyText("1"));
    at(372, ENTER), at(420.7, F1);
    return t + secs(421);
}

TEST(Recovery, CorrectionsComeBackWithTheSessionAndInItsReportAndCsv) {
    struct Case {
        FormatCase format;
        std::vector<std::string> inReport;
        std::vector<std::string> inCsv;
    };
    const std::string legend = std::string(kMarksLegend) + "\r\n";
    const Case cases[] = {
        {{"race", scriptCorrectedRace},
         {"  1   1:01.4        0:01.5    1   1:03.0        0:01.3    1   1:04.3  \r\n",
          "  2   1:01.9       -0:00.9    2   0:59.4        0:03.4    2   1:01.5  \r\n",
          "  3   1:00.8*", "  4   1:00.8*", legend,
          "Driver =  Pursuit\r\n  Total track time =  4:07       Completed laps =  4 \r\n"},
         {"race,3,Pursuit,3,60.80,", ",estimated\r\n"}},
        {{"practice", scriptCorrectedPractice},
         {"  3   1:35.0x", legend,
          std::string("  Total track time =  4:32       Completed laps =  4 \r\n") +
              "      Fast laptime =  0:59.1",
          "      Slow laptime =  0:59.1", "   Average laptime =  0:59.1"},
         {"practice,1,Blue,3,95.00,", ",not counting\r\n"}},
        {{"practice", scriptChosenLapsPractice},
         {"  1   1:00.1x", "  2   1:00.1*", "  3   1:00.1*", "  4   1:00.1*", "  5   1:00.1 ",
          "  6   1:00.1 ", "  7   1:00.1 ", legend,
          "  Total track time =  7:00       Completed laps =  7 \r\n"},
         {"practice,1,Blue,1,60.10,", ",not counting\r\n", "practice,1,Blue,3,60.10,",
          ",estimated\r\n"}},
        {{"split", scriptCorrectedSplit},
         {"  2   2   0:20.1*", "  2   3   0:20.1*", "  2       1:00.5*", legend},
         {"split,1,Ann,2,60.51,", "20.17,20.17,20.17,estimated\r\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format.name);
        const std::string expected = uninterruptedReport(c.format);
        for (const std::string& piece : c.inReport)
            EXPECT_NE(expected.find(piece), std::string::npos) << piece << "\n" << expected;
        StateDir dir;
        const Hundredths last = lostRun(dir, c.format);
        const SessionInfo lost = dir.sessions()[0];
        // The correction keys are journaled as they were taken, like any other key.
        const std::string journal = dir.journal(lost.id);
        EXPECT_NE(journal.find(" F8\n"), std::string::npos) << journal;
        JournaledRun b2{last};
        b2.s.answer("y").at(last + 10_h).press('8').answer("report.txt");
        b2.go(dir.folder);
        EXPECT_EQ(b2.s.fileText("report.txt"), expected);
        TempFolder out;
        EXPECT_EQ(reportSession(dir.folder, lost.id, out / "again.txt").exitStatus, 0);
        EXPECT_EQ(readFile(out / "again.txt"), expected);
        EXPECT_EQ(exportSessionCsv(dir.folder, lost.id, out / "laps.csv").exitStatus, 0);
        const std::string csv = readFile(out / "laps.csv");
        for (const std::string& piece : c.inCsv)
            EXPECT_NE(csv.find(piece), std::string::npos) << piece << "\n" << csv;
    }
}

// A lap of three medians split with S and the kart's digit: in three now, as the screen showed
// it; a journal without its keyset line (one written before the count was proposed) still
// reads as it did then, the lap in two halves.
Hundredths scriptSplitInThree(Scenario& s) {
    s.at(secs(50000)).press('2').press('1').answer("Blue").press('9');
    s.at(secs(50009.5)).press(F9);
    const Hundredths t = secs(50010.5);
    auto at = [&](double after, const KeyText& k) { s.at(t + secs(after)).press(k); };
    for (double m : {0.0, 60.1, 120.2, 180.3, 360.6}) at(m, F1);
    at(361, F8), at(361.5, KeyText("S")), at(362, KeyText("1")), at(420.7, F1);
    return t + secs(421);
}

// An accidental first press dropped with D, the kart's digit and Up past lap 1: the laps begin
// at the next press. A journal of keyset 2 (written before D reached a first mark) reads the
// same keys as then: Up stops at lap 1, whose closing mark goes.
Hundredths scriptDropFirstMark(Scenario& s) {
    s.at(secs(50000)).press('2').press('1').answer("Blue").press('9');
    s.at(secs(50009.5)).press(F9);
    const Hundredths t = secs(50010.5);
    auto at = [&](double after, const KeyText& k) { s.at(t + secs(after)).press(k); };
    for (double m : {0.0, 5.0, 65.2, 125.4}) at(m, F1);
    at(126, F8), at(126.5, KeyText("D")), at(127, KeyText("1"));
    for (double m : {127.5, 128.0, 128.5}) at(m, keys::extended(keys::kScanUp));
    at(129, keys::enter());
    return t + secs(130);
}

TEST(Recovery, AJournalReadsItsCorrectionKeysAsTheVersionThatWroteIt) {
    struct Case {
        FormatCase format;
        std::vector<const char*> lapsNow;
        int version;         // the older journal's version
        const char* keyset;  // its keyset line's text; none when null
        std::vector<const char*> lapsThen;
        const char* noLapNow = nullptr;
    };
    const std::vector<Case> cases{
        {{"practice", scriptSplitInThree},
         {"  4   1:00.1*", "  5   1:00.1*", "  6   1:00.1*", "  7   1:00.1 "},
         1,
         nullptr,
         {"  4   1:30.1*", "  5   1:30.1*", "  6   1:00.1 "}},
        {{"practice", scriptDropFirstMark},
         {"  1   1:00.2 ", "  2   1:00.2 "},
         kJournalVersion,
         "2",
         {"  1   1:05.2 ", "  2   1:00.2 "},
         "  3  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lapsNow.front());
        const std::string expected = uninterruptedReport(c.format);
        for (const char* lap : c.lapsNow)
            EXPECT_NE(expected.find(lap), std::string::npos) << lap << "\n" << expected;
        if (c.noLapNow) {
            EXPECT_EQ(expected.find(c.noLapNow), std::string::npos) << expected;
        }
        StateDir dir;
        lostRun(dir, c.format);
        const SessionInfo lost = dir.sessions()[0];
        const std::string journal = dir.journal(lost.id);
        const std::size_t keyset = journal.find("\nkeyset " + std::to_string(kKeyset));
        ASSERT_NE(keyset, std::string::npos) << journal;
        // Once, just before the first F8.
        EXPECT_LT(keyset, journal.find(" F8"));
        EXPECT_EQ(journal.find("keyset", keyset + 2), std::string::npos);
        TempFolder out;
        EXPECT_EQ(reportSession(dir.folder, lost.id, out / "now.txt").exitStatus, 0);
        EXPECT_EQ(readFile(out / "now.txt"), expected);

        // The same journal as the older version wrote it (version 1: no checksums).
        const std::string path = *JournalStore(dir.folder.path).pathOfId(lost.id);
        const JournalRead read = parseJournal(readFile(path));
        ASSERT_TRUE(read.journal) << read.error;
        JournalHeader header = read.journal->header;
        header.version = c.version;
        std::string older = formatHeader(header);
        for (JournalEvent e : read.journal->events) {
            if (e.kind == EventKind::Keyset) {
                if (!c.keyset) continue;
                e.text = c.keyset;
            }
            older += *formatEvent(e, c.version) + "\n";
        }
        writeFile(path, older);
        const CommandLine done = reportSession(dir.folder, lost.id, out / "then.txt");
        EXPECT_EQ(done.exitStatus, 0) << done.text << older;
        const std::string then = readFile(out / "then.txt");
        for (const char* lap : c.lapsThen)
            EXPECT_NE(then.find(lap), std::string::npos) << lap << "\n" << then;
    }
}

TEST(Recovery, TheQuestionNamesTheFormatStartAndLapsAndTakesOnlyYOrN) {
    StateDir dir;
    const Hundredths last = lostRun(dir, kFormats[0]);
    JournaledRun b2{last};
    b2.s.answer("maybe").answer("N").answer("m");
    b2.go(dir.folder);
    // Asked again after "maybe"; N, then the units question as in any fresh run.
    EXPECT_EQ(b2.state.unitsSign, 1);
    EXPECT_EQ(b2.state.lapCount[1], 0);
    EXPECT_EQ(b2.row(13).substr(0, 21), "  PRESS KEY TO SELECT");
    // Closed, and summed up with the journal's length before the summary.
    const std::string raw = readFile(dir.sessions()[0].path);
    const std::string closed = dir.journal(dir.sessions()[0].id);
    EXPECT_TRUE(closed.ends_with("\nclosed\nsummary race 5001000 5026052 " +
                                 std::to_string(raw.rfind("\nsummary ") + 1) +
                                 " \"Leader\" 4 \"Driver\" 4 \"Pursuit\" 4\n"))
        << closed;
    EXPECT_TRUE(dir.sessions()[0].finished);

    // The question itself, as the lost session's run left it: 4 laps of each kart.
    JournaledRun b3{last};
    StateDir again;
    lostRun(again, kFormats[0]);
    b3.go(again.folder);
    EXPECT_EQ(b3.row(10),
              fittedTo("  A race session of 12-23-2026 13:53:30 with 12 laps was not closed.", 80));
    EXPECT_EQ(b3.row(11), fittedTo("  Bring it back (Y/N)? ", 80));

    // Declined: kept and listed, never offered again.
    JournaledRun b4{last};
    b4.go(dir.folder);
    EXPECT_EQ(b4.row(10).substr(0, 43), "  ENTER 'm' FOR METRIC OR 'i' FOR ENGLISH??");
    CommandLine listed = listSessions(dir.folder);
    EXPECT_NE(listed.text.find(dir.sessions()[0].id + "  race      2026-12-23 13:53:30    0:04:10  "
                                                      "Leader 4, Driver 4, Pursuit 4\n"),
              std::string::npos)
        << listed.text;
}

// Esc on the notice of a terminal too small ends the run where its script ends: the session is
// finished as by the quit question only where it holds no lap, else left to be offered back.
TEST(Recovery, EscOnTheTooSmallNoticeKeepsASessionWithLapsUnfinished) {
    struct Case {
        const char* what;
        bool lapTimed;
    };
    for (const Case& c : {Case{"a lap timed", true}, Case{"no lap timed", false}}) {
        SCOPED_TRACE(c.what);
        StateDir dir;
        JournaledRun run{secs(50000)};
        run.s.answer("m").press('1').at(secs(50010)).press(F9).at(secs(50011)).press(F5);
        if (c.lapTimed) run.s.at(secs(50072)).press(F1);
        run.s.at(secs(50080)).wake();
        run.s.term.onScriptEnd([] { throw QuitAtTerminal{}; });
        run.go(dir.folder);
        ASSERT_EQ(dir.sessions().size(), 1u);
        EXPECT_EQ(dir.sessions()[0].finished, !c.lapTimed);
        EXPECT_EQ(
            dir.journal(dir.sessions()[0].id).find("\nend\nsummary race ") != std::string::npos,
            !c.lapTimed);
    }
}

TEST(Recovery, F7AfterRecoveryCarriesTheSessionOnFromItsOwnStart) {
    struct Case {
        const char* name;
        CalendarDate date;
        Hundredths inner;  // the new run's clock at the F1, in its own frame
        Hundredths frame;  // the same moment in the session's frame
    };
    const Case cases[] = {
        {"the same day", {2026, 12, 23}, secs(60000.25), secs(60000.25)},
        {"the next day", {2026, 12, 24}, secs(28800.25), kHundredthsPerDay + secs(28800.25)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateDir dir;
        lostRun(dir, kFormats[0]);
        JournaledRun b2{c.inner - 500_h, c.date};
        b2.s.answer("Y").at(c.inner - 400_h).press('1').at(c.inner - 300_h).press(F7);
        b2.s.at(c.inner).press(F1).wake().at(c.inner + 101_h).wake();
        b2.go(dir.folder);
        // The time away is in the leader's lap 5, timed from its lap 4 crossing.
        const Hundredths lap4 = secs(50011.07) + 4 * 6137_h + 11 * 10_h;
        EXPECT_EQ(b2.state.history(1, 5), lapEntryText(5, timeText(c.frame - lap4, 1)));
        EXPECT_EQ(b2.state.lapCount[1], 5);
        EXPECT_EQ(b2.state.history(1, 4), lapEntryText(4, timeText(6137_h + 44_h, 1)));
        // Elapsed time from the original green flag.
        const std::string elapsed =
            statusTimeText(std::chrono::floor<Seconds>(c.frame + 101_h - secs(50010)));
        EXPECT_EQ(b2.row(24).substr(kElapsedColumn - 1, elapsed.size()), elapsed) << b2.row(24);
    }
}

// Kart 1 (the leader) laps 60 s three times, then 120 s, a lap marked "?" on row 8.
Hundredths scriptSuspectRace(Scenario& s) {
    s.at(secs(50000)).press('1').at(secs(50010)).press(F9).at(secs(50011)).press(F5);
    Hundredths t = secs(50011);
    for (int lap : {60, 60, 60, 120}) {
        t += Seconds{lap};
        s.at(t).press(F1).at(t + 150_h).press(F2).at(t + 300_h).press(F3);
    }
    return t + 300_h;
}
Hundredths scriptSuspectPractice(Scenario& s) {
    s.at(secs(50000)).press('2').press('9').at(secs(50010)).press(F9);
    Hundredths t = secs(50011);
    s.at(t).press(F1);
    for (int lap : {60, 60, 60, 120}) s.at(t += Seconds{lap}).press(F1);
    return t;
}

// F7 shows the session as it stood when it was left, by F10 or by a lost run: the suspect
// marks and the laps remaining at once, not from the next lap on.
TEST(Recovery, F7ShowsTheSuspectMarksAndTheLapsRemainingAtOnce) {
    struct Case {
        FormatCase format;
        char menuKey;
        const char* enter;  // the keys from the menu to the timing screen
    };
    const Case cases[] = {
        {{"race", scriptSuspectRace}, '1', ""},
        {{"practice", scriptSuspectPractice}, '2', "9"},
    };
    for (const Case& c : cases) {
        for (bool recovered : {false, true}) {
            SCOPED_TRACE(std::string(c.format.name) + (recovered ? ", recovered" : ", F10"));
            StateDir dir;
            JournaledRun b{secs(49990)};
            b.s.answer("i");
            const Hundredths last = c.format.script(b.s);
            b.s.at(last + 150_h).wake();
            b.go(dir.folder);  // the run is lost here
            ASSERT_EQ(b.con.page().text(8, 13, 1), std::string(1, kSuspectMark)) << b.row(8);
            const std::string lapsLeft = b.con.page().text(24, kLapsLeftColumn, 7);
            ASSERT_NE(lapsLeft, std::string(7, ' '));

            StateDir other;
            JournaledRun run{recovered ? last + 200_h : secs(49990)};
            if (recovered) {
                run.s.answer("Y");
            } else {
                run.s.answer("i");
                c.format.script(run.s);
                run.s.at(last + 200_h).press(F10);
            }
            run.s.at(last + 300_h).press(c.menuKey).type(c.enter).at(last + 400_h).press(F7);
            run.s.at(last + 450_h).wake();
            run.go(recovered ? dir.folder : other.folder);
            EXPECT_EQ(run.con.page().text(8, 13, 1), std::string(1, kSuspectMark)) << run.row(8);
            EXPECT_EQ(run.con.page().text(24, kLapsLeftColumn, 7), lapsLeft);
        }
    }
}

TEST(Recovery, ATornLastLineIsLeftOutAndCutOff) {
    const std::string expected = uninterruptedReport(kFormats[1]);
    StateDir dir;
    const Hundredths last = lostRun(dir, kFormats[1]);
    const std::string path = dir.sessions()[0].path;
    {
        std::ofstream torn(path, std::ios::app | std::ios::binary);
        torn << "key 99";  // power lost in the middle of a write
    }
    JournaledRun b2{last};
    b2.s.answer("y").at(last + 10_h).press('8').answer("report.txt");
    b2.go(dir.folder);
    EXPECT_EQ(b2.s.fileText("report.txt"), expected);
    const std::string journal = withoutChecksums(readFile(path));
    EXPECT_EQ(journal.find("key 99"), std::string::npos);
    EXPECT_NE(journal.find("\nresume\n"), std::string::npos);
}

// English units, then a race entered and started with F9 and F5: three keys journaled.
void startRaceAfterStartUp(Scenario& s) {
    s.answer("i").at(secs(36005)).press('1').at(secs(36008)).press(F9).at(secs(36010)).press(F5);
}

TEST(Recovery, AJournalThatCannotBeReadIsSetAsideAndTheRunStartsAfresh) {
    StateDir dir;
    fs::create_directories(dir.folder.path);
    const std::string garbage = dir.folder.path + "/2026-12-20_10-00-00.tvj";
    writeFile(garbage, "torvanex-journal 7\nfrom a newer version\n");
    JournaledRun first{secs(36000)};
    first.go(dir.folder);
    EXPECT_FALSE(fs::exists(garbage));
    EXPECT_EQ(readFile(garbage + ".bad"), "torvanex-journal 7\nfrom a newer version\n");
    // Said with its whole reason on the start-up screen; then the program works and journals
    // as ever.
    EXPECT_EQ(first.row(10).substr(0, 43), "  ENTER 'm' FOR METRIC OR 'i' FOR ENGLISH??");
    EXPECT_EQ(
        first.row(8),
        fittedTo("  Journal 2026-12-20_10-00-00 set aside: the journal was written by a newer",
                 80));
    EXPECT_EQ(first.row(9), fittedTo("  version (format 7)", 80));
    JournaledRun run{secs(36000)};
    startRaceAfterStartUp(run.s);
    run.go(dir.folder);
    EXPECT_EQ(run.state.clockRunning, 1);
    ASSERT_EQ(dir.sessions().size(), 1u);
    EXPECT_EQ(dir.sessions()[0].keyCount, 3u);
}

TEST(Recovery, AStateFolderThatCannotBeUsedIsSaidWithItsWholeReasonAndTheProgramWorks) {
    TempFolder temp;
    writeFile(temp / "file", "");
    const std::string deep = temp / "file/a-folder-name-long-enough-to-need-shortening/torvanex";
    const struct {
        StateFolder folder;
        std::string row8, row9;
    } cases[] = {
        // Too long for a row: the folder's path is shortened in its middle, the reason (with
        // the part of the path that is no folder) goes on whole on the next row.
        {{deep, {}},
         "  Sessions are not kept: cannot create the state folder",
         "  " + shortenedPath(deep, 80 - 20 - (temp / "file").size()) + ": " + temp / "file" +
             " is not a folder"},
        {stateFolderFor(nullptr, nullptr), "  Sessions are not kept: no home folder is set (HOME)",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row8);
        JournaledRun first{secs(36000)};
        first.go(c.folder);
        EXPECT_EQ(first.row(8), fittedTo(c.row8, 80));
        EXPECT_EQ(first.row(9), fittedTo(c.row9, 80));
        EXPECT_EQ(first.row(10).substr(0, 43), "  ENTER 'm' FOR METRIC OR 'i' FOR ENGLISH??");
        JournaledRun run{secs(36000)};
        startRaceAfterStartUp(run.s);
        run.s.at(secs(36075)).press(F1).press(F10).at(secs(36080)).press('8').answer("race.txt");
        run.go(c.folder);
        EXPECT_NE(run.s.fileText("race.txt").find("Completed laps =  1 "), std::string::npos);
    }
}

TEST(SessionCommands, ASessionWipedByALaterStartStillReportsFromItsOwnJournal) {
    // Race 1 saved as it stood, then a new race started on the same screen wipes its tables.
    auto race1 = [](Scenario& s) {
        s.at(secs(35995))
            .answer("i")
            .at(secs(35998))
            .press('1')
            .at(secs(36000))
            .press(F9)
            .at(secs(36001))
            .press(F5);
        s.at(secs(36062.43)).press(F1).at(secs(36063.9)).press(F2).at(secs(36065.01)).press(F3);
        s.at(secs(36070)).press(F10);
    };
    Scenario a{secs(35990)};
    race1(a);
    a.at(secs(36080)).press('8').answer("race1.txt");
    a.runMenu(programActions());

    StateDir dir;
    JournaledRun run{secs(35990)};
    race1(run.s);
    run.s.at(secs(36095))
        .press('1')
        .at(secs(36100))
        .press(F9)
        .at(secs(36101))
        .press(F5)
        .at(secs(36170.5))
        .press(F1);
    run.go(dir.folder);
    std::vector<SessionInfo> kept = dir.sessions();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].id, "2026-12-23_10-01-40");  // newest first
    EXPECT_EQ(kept[1].id, "2026-12-23_10-00-00");
    EXPECT_NE(dir.journal(kept[1].id).find("key 3610000 F9\nnext 2026-12-23_10-01-40\nsummary "),
              std::string::npos);

    TempFolder out;
    EXPECT_EQ(reportSession(dir.folder, kept[1].id, out / "old.txt").exitStatus, 0);
    EXPECT_EQ(readFile(out / "old.txt"), a.fileText("race1.txt"));
    EXPECT_EQ(exportSessionCsv(dir.folder, kept[1].id, out / "old.csv").exitStatus, 0);
    EXPECT_EQ(readFile(out / "old.csv"),
              "format,kart,name,lap,lap time (s),crossing,split (s),status\r\n"
              "race,1,Leader,1,61.43,10:01:02.43,,pressed\r\n"
              "race,2,Driver,1,62.90,10:01:03.90,1.47,pressed\r\n"
              "race,3,Pursuit,1,64.01,10:01:05.01,1.11,pressed\r\n");
    EXPECT_EQ(exportSessionCsv(dir.folder, kept[0].id, out / "new.csv").exitStatus, 0);
    EXPECT_EQ(readFile(out / "new.csv"),
              "format,kart,name,lap,lap time (s),crossing,split (s),status\r\n"
              "race,1,Leader,1,69.50,10:02:50.50,,pressed\r\n");

    const std::string listing = listSessions(dir.folder).text;
    EXPECT_EQ(listing,
              "SESSION              FORMAT    STARTED                 LENGTH  LAPS\n"
              "2026-12-23_10-01-40  race      2026-12-23 10:01:40    0:01:10  Leader 1, Driver 0, "
              "Pursuit 0"
              "  [unfinished]\n"
              "2026-12-23_10-00-00  race      2026-12-23 10:00:00    0:01:40  Leader 1, Driver 1, "
              "Pursuit 1\n");
}

TEST(SessionCommands, CsvOfPracticeAndSplitSessionsHasTheirOwnColumns) {
    StateDir dir;
    lostRun(dir, kFormats[1]);
    StateDir splitDir;
    lostRun(splitDir, kFormats[2]);
    TempFolder out;
    ASSERT_EQ(exportSessionCsv(dir.folder, dir.sessions()[0].id, out / "p.csv").exitStatus, 0);
    const std::string practice = readFile(out / "p.csv");
    EXPECT_TRUE(
        practice.starts_with("format,kart,name,lap,lap time (s),crossing,status\r\n"
                             "practice,1,\"Blue, 12\",1,59.11,13:54:29.61,pressed\r\n"
                             "practice,2,\"Red \"\"7\"\"\",1,60.03,13:54:30.94,pressed\r\n"))
        << practice;
    ASSERT_EQ(
        exportSessionCsv(splitDir.folder, splitDir.sessions()[0].id, out / "s.csv").exitStatus, 0);
    EXPECT_EQ(readFile(out / "s.csv"),
              "format,kart,name,lap,lap time (s),crossing,interval 1 (s),interval 2 (s),interval 3 "
              "(s),status\r\n"
              "split,1,Ann,1,60.51,13:54:21.54,20.17,20.17,20.17,pressed\r\n"
              "split,1,Ann,2,60.51,13:55:22.05,20.17,20.17,20.17,pressed\r\n"
              "split,2,Car 2,1,121.02,13:55:22.59,40.34,40.34,40.34,pressed\r\n");
}

TEST(SessionCommands, TwoKartsOfOneNameStayTwoKartsInTheCsvAndTheReports) {
    // Two practice karts both named Ann: kart 1 three laps of 59.11 s, kart 2 one of 65.00 s.
    const FormatCase twoAnns{"practice", [](Scenario& s) {
                                 s.at(secs(50000)).press('2').press('1').answer("Ann");
                                 s.press('2').answer("Ann").press('9');
                                 s.at(secs(50009.5)).press(F9);
                                 const Hundredths t = secs(50010.5);
                                 s.at(t).press(F1).at(t + 50_h).press(F2);
                                 s.at(t + 5911_h).press(F1).at(t + 6550_h).press(F2);
                                 s.at(t + 11822_h).press(F1).at(t + 17733_h).press(F1);
                                 return t + 17733_h;
                             }};
    StateDir dir;
    lostRun(dir, twoAnns);
    const std::string id = dir.sessions()[0].id;
    TempFolder out;
    ASSERT_EQ(exportSessionCsv(dir.folder, id, out / "p.csv").exitStatus, 0);
    EXPECT_EQ(readFile(out / "p.csv"),
              "format,kart,name,lap,lap time (s),crossing,status\r\n"
              "practice,1,Ann,1,59.11,13:54:29.61,pressed\r\n"
              "practice,2,Ann,1,65.00,13:54:36.00,pressed\r\n"
              "practice,1,Ann,2,59.11,13:55:28.72,pressed\r\n"
              "practice,1,Ann,3,59.11,13:56:27.83,pressed\r\n");

    // The page: a section for each kart, each with its own lap rows and figures.
    ASSERT_EQ(reportSession(dir.folder, id, out / "p.html").exitStatus, 0);
    const std::string page = readFile(out / "p.html");
    std::vector<std::string> sections;
    for (std::size_t at = page.find("<section class=\"kart\">"); at != std::string::npos;) {
        const std::size_t end = page.find("</section>", at);
        sections.push_back(page.substr(at, end - at));
        at = page.find("<section class=\"kart\">", end);
    }
    ASSERT_GE(sections.size(), 2u);
    auto count = [](const std::string& text, const std::string& piece) {
        int n = 0;
        for (std::size_t at = text.find(piece); at != std::string::npos;
             at = text.find(piece, at + 1))
            ++n;
        return n;
    };
    for (const std::string& section : {sections[0], sections[1]})
        EXPECT_TRUE(section.starts_with("<section class=\"kart\">\n<h2>Ann</h2>")) << section;
    EXPECT_EQ(count(sections[0], "</td><td>0:59.1"), 3) << sections[0];
    EXPECT_EQ(count(sections[0], "</td><td>1:05.0"), 0) << sections[0];
    EXPECT_EQ(count(sections[1], "</td><td>1:05.0"), 1) << sections[1];
    EXPECT_EQ(count(sections[1], "</td><td>0:59.1"), 0) << sections[1];

    // The text report: a statistics block for each.
    ASSERT_EQ(reportSession(dir.folder, id, out / "p.txt").exitStatus, 0);
    const std::string report = readFile(out / "p.txt");
    EXPECT_NE(report.find("Driver = Ann\r\n  Total track time =  2:57       Completed laps =  3 "),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("Driver = Ann\r\n  Total track time =  1:05       Completed laps =  1 "),
              std::string::npos)
        << report;
}

TEST(SessionCommands, ReportTakesTheTrackLengthTypedAfterTheSessionAsKey8Would) {
    // A practice left with F10, then a track length typed at the menu before key 8.
    auto practiceThenLength = [](Scenario& s) {
        s.answer("i");
        const Hundredths last = scriptPractice(s);
        s.at(last).press(F10).at(last + 10_h).press('7').answer("0.5");
        return last + 10_h;
    };
    Scenario a{secs(49990)};
    const Hundredths end = practiceThenLength(a);
    a.at(end + 10_h).press('8').answer("report.txt");
    a.runMenu(programActions());
    const std::string key8 = a.fileText("report.txt");
    ASSERT_NE(key8, uninterruptedReport(kFormats[1]));  // the length changes the speeds

    StateDir dir;
    JournaledRun lost{secs(49990)};
    practiceThenLength(lost.s);
    lost.go(dir.folder);
    TempFolder out;
    ASSERT_EQ(reportSession(dir.folder, dir.sessions()[0].id, out / "r.txt").exitStatus, 0);
    EXPECT_EQ(readFile(out / "r.txt"), key8);
}

TEST(SessionCommands, DashIsStandardOutputAndAPipeIsWrittenDirectly) {
    StateDir dir;
    lostRun(dir, kFormats[0]);
    const std::string id = dir.sessions()[0].id;
    TempFolder out;
    for (auto command : {reportSession, exportSessionCsv}) {
        ASSERT_EQ(command(dir.folder, id, out / "file").exitStatus, 0);
        const std::string bytes = readFile(out / "file");

        // "-" is the command's own output, not a file of that name.
        CommandLine dash = command(dir.folder, id, "-");
        EXPECT_EQ(dash.exitStatus, 0);
        EXPECT_EQ(dash.stream, OutputStream::Out);
        EXPECT_EQ(dash.text, bytes);
        EXPECT_FALSE(fs::exists("-"));

        // /dev/fd/N, as /dev/stdout, leads to an open pipe that no path names: written into it.
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        CommandLine piped = command(dir.folder, id, "/dev/fd/" + std::to_string(ends[1]));
        ::close(ends[1]);
        std::string got;
        char buf[4096];
        for (ssize_t n; (n = ::read(ends[0], buf, sizeof buf)) > 0;)
            got.append(buf, static_cast<std::size_t>(n));
        ::close(ends[0]);
        EXPECT_EQ(piped.exitStatus, 0) << piped.text;
        EXPECT_EQ(piped.stream, OutputStream::None);
        EXPECT_EQ(got, bytes);
    }
}

TEST(SessionCommands, BadSessionNamesAndUnwritableFilesAreOneLineWithTheirStatus) {
    StateDir dir;
    lostRun(dir, kFormats[0]);
    const std::string id = dir.sessions()[0].id;
    TempFolder out;
    const struct {
        std::string id, file;
        int status;
        std::string text;
    } cases[] = {
        {"../torvanex/" + id, out / "r.txt", 2,
         "torvanex: '../torvanex/" + id +
             "' is not a session identifier; 'torvanex --sessions' lists them\n"},
        {"2026-12-23_00-00-00", out / "r.txt", 1,
         "torvanex: no session 2026-12-23_00-00-00 is kept in " + dir.folder.path + "\n"},
        {id, out / "missing/r.txt", 1,
         "torvanex: Not saved: " + out / "missing/r.txt" + ": the folder does not exist.\n"},
    };
    for (const auto& c : cases) {
        for (auto command : {reportSession, exportSessionCsv}) {
            CommandLine got = command(dir.folder, c.id, c.file);
            EXPECT_EQ(got.exitStatus, c.status);
            EXPECT_EQ(got.stream, OutputStream::Err);
            EXPECT_EQ(got.text, c.text);
        }
    }
    EXPECT_FALSE(fs::exists(out / "r.txt"));
}

}  // namespace
}  // namespace tvx::test

namespace tvx::test {
namespace {

// The lost practice's journal with one line damaged: the presses before it come back, the
// rest is counted as left out, and the damaged journal stays whole beside the one carried on.
TEST(Recovery, ADamagedLineLosesOnlyWhatFollowsIt) {
    // The start of the n-th line (from 1) that ends in `ending` in `text`.
    // Where the n-th line whose text ends in `ending` begins.
    auto lineEndingIn = [](const std::string& text, const std::string& ending, int n) {
        std::size_t at = 0;
        for (;; at = text.find('\n', at) + 1) {
            const std::string_view line =
                std::string_view(text).substr(at, text.find('\n', at) - at);
            if (checkedText(line).value_or(line).ends_with(ending) && --n == 0) return at;
        }
    };
    const struct {
        const char* name;
        std::function<void(std::string&)> damage;
        int laps;  // of the two karts, before the damage
        std::size_t leftOut;
    } cases[] = {
        {"a flipped byte in the last line",
         [&](std::string& t) { t[lineEndingIn(t, " F2", 4) + 2] ^= 0x01; }, 5, 1},
        {"a flipped byte in a middle line",
         [&](std::string& t) { t[lineEndingIn(t, " F1", 3) + 5] ^= 0x10; }, 2, 4},
        {"a stray line of garbage",
         [&](std::string& t) { t.insert(lineEndingIn(t, " F1", 3), "x\x01y\n"); }, 2, 5},
        {"a line over the length limit",
         [&](std::string& t) {
             t.insert(lineEndingIn(t, " F1", 3), "note " + std::string(20000, 'n') + "\n");
         },
         2, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StateDir dir;
        const Hundredths last = lostRun(dir, kFormats[1]);
        const SessionInfo lost = dir.sessions()[0];
        std::string damaged = readFile(lost.path);
        c.damage(damaged);
        writeFile(lost.path, damaged);
        const std::string lapsWord = " with " + std::to_string(c.laps) + " laps was not closed.";

        // Listed with what is kept, and reported from it.
        const std::string listing = listSessions(dir.folder).text;
        EXPECT_NE(listing.find("[unfinished; damaged: " + std::to_string(c.leftOut) + " line"),
                  std::string::npos)
            << listing;
        // Written from the part before the damage, which is said, with the status of a part.
        TempFolder out;
        const CommandLine report = reportSession(dir.folder, lost.id, out / "kept.txt");
        EXPECT_EQ(report.exitStatus, kPartialExitStatus);
        EXPECT_EQ(report.notice,
                  "torvanex: the session " + lost.id + " is damaged: " +
                      listing.substr(listing.find("damaged: ") + 9,
                                     listing.find(")]") - listing.find("damaged: ") - 8) +
                      "; only the part before the damage is written\n");
        EXPECT_NE(readFile(out / "kept.txt").find("Completed laps ="), std::string::npos);

        // The question, and above it what was left out and where the whole journal is.
        JournaledRun b1{last};
        b1.go(dir.folder);
        EXPECT_TRUE(
            b1.row(10).starts_with("  A practice session of 12-23-2026 13:53:29" + lapsWord))
            << b1.row(10);
        EXPECT_TRUE(b1.row(8).starts_with("  The journal is damaged at line ")) << b1.row(8);
        EXPECT_NE(b1.row(8).find(": " + std::to_string(c.leftOut) + " line"), std::string::npos)
            << b1.row(8);
        EXPECT_EQ(
            b1.row(9),
            fittedTo("  The whole journal is kept beside it as " + lost.id + ".tvj.bad.", 80));
        EXPECT_EQ(readFile(lost.path + ".bad"), damaged);

        JournaledRun b2{last};
        b2.s.answer("y");
        b2.go(dir.folder);
        EXPECT_EQ(b2.state.lapCount[1] + b2.state.lapCount[2], c.laps);
        // Carried on from the valid beginning: the journal reads whole again.
        Result<ParsedJournal> now = JournalStore(dir.folder.path).load(lost.path);
        ASSERT_TRUE(now);
        EXPECT_FALSE(now->damaged());
        EXPECT_EQ(now->events.back().kind, EventKind::Resume);
    }
}

}  // namespace
}  // namespace tvx::test

namespace tvx::test {
namespace {

// The presses of a format, then F10, Escape and y: a finished session.
Hundredths finishedRun(const StateDir& dir, const FormatCase& c) {
    JournaledRun b{secs(49990)};
    b.s.answer("i");
    Hundredths last = c.script(b.s);
    b.s.at(last).press(F10).at(last + 10_h).press(ESC).answer("y");
    b.go(dir.folder);
    return last;
}

TEST(SessionCommands, AFinishedSessionIsListedFromItsLastLineAsFromItsWholeJournal) {
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.name);
        StateDir dir;
        finishedRun(dir, c);
        const SessionInfo s = dir.sessions().at(0);
        ASSERT_TRUE(s.summary);
        EXPECT_EQ(s.path, dir.folder.path + "/finished/" + s.id + ".tvj");
        const std::string fromSummary = listSessions(dir.folder).text;
        // The same journal as the previous version wrote it: no summary, read whole.
        std::string journal = readFile(s.path);
        ASSERT_TRUE(journal.ends_with(formatSummary(*s.summary).value() + "\n"));
        journal.resize(journal.rfind('\n', journal.size() - 2) + 1);
        writeFile(s.path, journal);
        ASSERT_FALSE(dir.sessions().at(0).summary);
        EXPECT_EQ(fromSummary, listSessions(dir.folder).text);
        EXPECT_NE(fromSummary.find(" 0:0"), std::string::npos) << fromSummary;  // a length
    }
}

// A finished journal changed afterwards: --sessions sees a size its summary does not hold, and
// --csv and --report find the damage where they read, say it, and write the part before it.
TEST(SessionCommands, AFinishedJournalChangedLaterIsMarkedAndItsDamageSaid) {
    // Where the n-th line whose text ends in " F2" begins.
    auto f2Line = [](const std::string& text, int n) {
        std::size_t at = 0;
        for (;; at = text.find('\n', at) + 1) {
            const std::string_view line =
                std::string_view(text).substr(at, text.find('\n', at) - at);
            if (checkedText(line).value_or(line).ends_with(" F2") && --n == 0) return at;
        }
    };
    const struct {
        const char* name;
        std::function<void(std::string&)> change;
        const char* mark;     // in the listing; empty: listed from its summary as before
        const char* leftOut;  // said by --csv; empty: nothing said
    } cases[] = {
        {"a line taken out",
         [&](std::string& t) {
             const std::size_t at = f2Line(t, 2);
             t.erase(at, t.find('\n', at) + 1 - at);
         },
         "[changed since it was finished; damaged: 1 line left out (line ",
         "1 line left out (line "},
        {"bytes added at its end", [](std::string& t) { t += "key 9"; },
         "[changed since it was finished]", ""},
        {"a bit flipped: the same size", [&](std::string& t) { t[f2Line(t, 2) + 6] ^= 0x01; }, "",
         " lines left out (line "},
        {"cut short at a line's end", [&](std::string& t) { t.resize(f2Line(t, 2)); },
         "[changed since it was finished; its end is missing (cut short after it was finished)]",
         "its end is missing (cut short after it was finished)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StateDir dir;
        finishedRun(dir, kFormats[0]);
        const SessionInfo s = dir.sessions().at(0);
        const std::string before = listSessions(dir.folder).text;
        std::string journal = readFile(s.path);
        c.change(journal);
        writeFile(s.path, journal);
        const std::string listing = listSessions(dir.folder).text;
        if (*c.mark) {
            EXPECT_NE(listing.find(c.mark), std::string::npos) << listing;
        } else {
            EXPECT_EQ(listing, before);
        }
        TempFolder out;
        const CommandLine csv = exportSessionCsv(dir.folder, s.id, out / "laps.csv");
        EXPECT_TRUE(fs::exists(out / "laps.csv"));
        if (*c.leftOut) {
            EXPECT_EQ(csv.exitStatus, kPartialExitStatus);
            EXPECT_TRUE(csv.notice.starts_with("torvanex: the session " + s.id + " is damaged: "))
                << csv.notice;
            EXPECT_NE(csv.notice.find(c.leftOut), std::string::npos) << csv.notice;
        } else {
            EXPECT_EQ(csv.exitStatus, 0);
            EXPECT_EQ(csv.notice, "");
        }
    }
}

TEST(Recovery, StartUpReadsNoJournalThatIsFinished) {
    // Each journal's header is garbage: start-up sets aside what it reads, and only that.
    const std::string garbage = "torvanex-journal x\n";
    const struct {
        const char* name;
        std::string folder, content;
        bool read;
        std::string endsIn;  // the folder it is in after the start-up
    } cases[] = {
        {"finished, of this version", "/finished", garbage + "end\nsummary race 0 0\n", false,
         "/finished"},
        // Known by its last line, and moved where this version keeps finished journals.
        {"finished, of the previous version", "", garbage + "end\n", false, "/finished"},
        {"unfinished", "", garbage + "key 100 F1\n", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StateDir dir;
        fs::create_directories(dir.folder.path + "/finished");
        const std::string name = "/2026-12-20_10-00-00.tvj";
        writeFile(dir.folder.path + c.folder + name, c.content);
        JournaledRun run{secs(36000)};
        run.go(dir.folder);
        EXPECT_EQ(fs::exists(dir.folder.path + name + ".bad"), c.read);
        EXPECT_EQ(run.row(8).starts_with("  Journal 2026-12-20_10-00-00 set aside: "), c.read)
            << run.row(8);
        if (!c.read) {
            EXPECT_EQ(readFile(dir.folder.path + c.endsIn + name), c.content);
        }
    }
}

}  // namespace
}  // namespace tvx::test

namespace tvx::test {
namespace {

TEST(Recovery, JournalsThatCannotBeReadAreEachNamedWithTheirReason) {
    StateDir dir;
    fs::create_directories(dir.folder.path);
    TempFolder elsewhere;
    writeFile(elsewhere / "x.tvj", "torvanex-journal 1\n");
    fs::create_symlink(elsewhere / "x.tvj", dir.folder.path + "/2026-12-20_10-00-00.tvj");
    fs::create_directory(dir.folder.path + "/2026-12-20_11-00-00.tvj");
    struct Case {
        std::string id, reason;
        std::vector<std::string> rows{};  // its rows on the screen, where one does not hold it
    };
    std::vector<Case> cases;  // newest first
    if (::geteuid() != 0) {   // permission bits do not stop root
        const std::string locked = dir.folder.path + "/2026-12-20_12-00-00.tvj";
        writeFile(locked, "torvanex-journal 1\n");
        ::chmod(locked.c_str(), 0);
        cases.push_back(
            {"2026-12-20_12-00-00",
             "cannot open the journal: Permission denied",
             {"  Journal 2026-12-20_12-00-00 left alone: cannot open the journal: Permission",
              "  denied"}});
    }
    cases.push_back({"2026-12-20_11-00-00", "it is a folder, not a journal"});
    cases.push_back({"2026-12-20_10-00-00", "it is a symbolic link, not a journal"});
    JournaledRun run{secs(36000)};
    run.go(dir.folder);
    const std::string listing = listSessions(dir.folder).text;
    std::vector<std::string> rows;
    for (const Case& c : cases) {
        if (c.rows.empty()) {
            rows.push_back("  Journal " + c.id + " left alone: " + c.reason);
        } else {
            rows.insert(rows.end(), c.rows.begin(), c.rows.end());
        }
    }
    int row = rows.size() <= 2 ? 8 : 10 - static_cast<int>(rows.size());
    for (const std::string& text : rows) EXPECT_EQ(run.row(row++), fittedTo(text, 80));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_NE(listing.find(c.id + "  ?         2026-12-20 " + c.id.substr(11, 2) +
                               ":00:00          ?  [cannot be read: " + c.reason + "]\n"),
                  std::string::npos)
            << listing;
        // --csv and --report name it in the same words.
        TempFolder out;
        for (const CommandLine& answer : {exportSessionCsv(dir.folder, c.id, out / "laps.csv"),
                                          reportSession(dir.folder, c.id, out / "report.txt")}) {
            EXPECT_EQ(answer.text,
                      "torvanex: the session " + c.id + " cannot be read: " + c.reason + "\n");
            EXPECT_EQ(answer.exitStatus, 1);
        }
    }
    EXPECT_TRUE(fs::is_symlink(dir.folder.path + "/2026-12-20_10-00-00.tvj"));  // left alone
    EXPECT_EQ(run.row(10).substr(0, 43), "  ENTER 'm' FOR METRIC OR 'i' FOR ENGLISH??");
}

}  // namespace
}  // namespace tvx::test

namespace tvx::test {
namespace {

// The journal files of one session id that cannot be created, as on a full disk, while it
// lives.
struct RefusedJournal {
    std::string id;
    decltype(storeSeams().createFile) saved = storeSeams().createFile;
    explicit RefusedJournal(std::string refused) : id(std::move(refused)) {
        storeSeams().createFile = [this](int dirFd, const char* name, int flags, unsigned mode) {
            if (std::string_view(name).starts_with(id)) {
                errno = ENOSPC;
                return -1;
            }
            return saved(dirFd, name, flags, mode);
        };
    }
    ~RefusedJournal() { storeSeams().createFile = saved; }
};

// Every file made in the state folder is refused as on a read-only mount, while it lives.
struct ReadOnlyFolder {
    decltype(storeSeams().createFile) saved = storeSeams().createFile;
    ReadOnlyFolder() {
        storeSeams().createFile = [](int, const char*, int, unsigned) {
            errno = EROFS;
            return -1;
        };
    }
    ~ReadOnlyFolder() { storeSeams().createFile = saved; }
};

TEST(Recovery, AnUnfinishedSessionInAFolderThatCannotBeWrittenIsNamedWithHowToReadIt) {
    StateDir dir;
    const Hundredths last = lostRun(dir, kFormats[0]);
    const SessionInfo lost = dir.sessions().at(0);
    const std::string journal = readFile(lost.path);
    {
        ReadOnlyFolder readOnly;
        JournaledRun b2{last + 1000_h};
        b2.go(dir.folder);
        // No question: the session is named, and how to read it, above the units question.
        EXPECT_TRUE(
            b2.row(5).starts_with("  Sessions are not kept: cannot write into the state "
                                  "folder"))
            << b2.row(5);
        EXPECT_NE(b2.row(6).find(": Read-only file system"), std::string::npos) << b2.row(6);
        EXPECT_EQ(b2.row(7), fittedTo("  A race session of 12-23-2026 13:53:30 with 12 laps was "
                                      "not closed.",
                                      80));
        EXPECT_EQ(b2.row(8), fittedTo("  It cannot be carried on in that folder; to read it:", 80));
        EXPECT_EQ(b2.row(9), fittedTo("  torvanex --report " + lost.id + " FILE (or --csv)", 80));
        EXPECT_EQ(b2.row(10).substr(0, 43), "  ENTER 'm' FOR METRIC OR 'i' FOR ENGLISH??");
        EXPECT_EQ(b2.state.lapCount[1], 0);  // not brought back
    }
    // Left as it was, and still offered where it can be carried on.
    EXPECT_EQ(readFile(lost.path), journal);
    EXPECT_TRUE(JournalStore::recoveryCandidate(dir.sessions()));
}

TEST(Recovery, ARaceWhoseFollowingSessionWasNeverJournaledIsOfferedBack) {
    const std::string expected = uninterruptedReport(kFormats[0]);
    StateDir dir;
    Hundredths last{};
    {
        JournaledRun b{secs(49990)};
        b.s.answer("i");
        last = kFormats[0].script(b.s);
        // A practice started after the race, whose journal cannot be made; then the run is lost.
        b.s.at(last).press(F10).at(last + 200_h).press('2').press('9');
        b.s.at(last + 300_h).press(F9).at(last + 400_h).press(F1);
        RefusedJournal refused(sessionIdFor({2026, 12, 23}, last + 300_h));
        b.go(dir.folder);
        EXPECT_NE(b.row(24).find("Journal not written: cannot create a journal"), std::string::npos)
            << b.row(24);
    }
    ASSERT_EQ(dir.sessions().size(), 1u);
    const SessionInfo race = dir.sessions()[0];
    EXPECT_TRUE(race.successorMissing);
    const std::string journal = readFile(race.path);

    JournaledRun b2{last + 1000_h};
    b2.go(dir.folder);
    EXPECT_EQ(b2.row(10),
              fittedTo("  A race session of 12-23-2026 13:53:30 with 12 laps was not closed.", 80));
    // Taken up as the menu left it before the practice: the keys that led into the practice
    // are cut off, and kept with the rest in the journal as it was.
    JournaledRun b3{last + 1000_h};
    b3.s.answer("y").at(last + 1010_h).press('8').answer("report.txt");
    b3.go(dir.folder);
    EXPECT_EQ(b3.s.fileText("report.txt"), expected);
    EXPECT_EQ(readFile(race.path + ".bad"), journal);
    EXPECT_FALSE(dir.sessions()[0].successorMissing);
}

}  // namespace
}  // namespace tvx::test

namespace tvx::test {
namespace {

TEST(Recovery, TwoSessionsOfTheSameSecondAreOfferedInWordsThatTellThemApart) {
    StateDir dir;
    const Hundredths last = lostRun(dir, kFormats[0]);
    // Another instance's session of the same second, as lost as this one.
    const SessionInfo first = dir.sessions().at(0);
    writeFile(dir.folder.path + "/" + first.id + "-2.tvj", readFile(first.path));
    ASSERT_EQ(dir.sessions().size(), 2u);
    for (const char* place : {"2nd", "1st"}) {
        JournaledRun asked{last};
        asked.go(dir.folder);
        JournaledRun declined{last};
        declined.s.answer("n").answer("m");
        declined.go(dir.folder);
        EXPECT_EQ(asked.row(10), fittedTo(std::string("  A race session of 12-23-2026 13:53:30 (") +
                                              place + ") with 12 laps was not closed.",
                                          80));
    }
}

}  // namespace
}  // namespace tvx::test

namespace tvx::test {
namespace {

TEST(SessionCommands, CsvRowsOfASessionPastMidnightCarryTheDateOfTheirCrossing) {
    StateDir dir;
    {
        JournaledRun b{secs(86330)};  // 23:58:50
        b.s.answer("i").press('2').press('9').at(secs(86340)).press(F9);
        b.s.at(secs(86341)).press(F1).at(secs(86399.25)).press(F1);
        b.s.at(secs(86401.5)).press(F1).at(secs(86400 + 86400 + 3.75)).press(F1);  // two days on
        b.go(dir.folder);
    }
    TempFolder out;
    ASSERT_EQ(exportSessionCsv(dir.folder, dir.sessions().at(0).id, out / "night.csv").exitStatus,
              0);
    const std::string csv = readFile(out / "night.csv");
    EXPECT_EQ(csv.substr(csv.find("\r\n") + 2),
              "practice,1,Car 1,1,58.25,2026-12-23 23:59:59.25,pressed\r\n"
              "practice,1,Car 1,2,2.25,2026-12-24 00:00:01.50,pressed\r\n"
              "practice,1,Car 1,3,86402.25,2026-12-25 00:00:03.75,pressed\r\n")
        << csv;
}

// A race of three drivers and two stops, the rules typed at key 4, journaled: --report gives
// the text report and the page key 8 wrote, and --csv gives each lap of the racer its driver
// and stint (the pit laps with the stint that comes out of the pits).
TEST(SessionCommands, TheStintsOfAJournaledRaceReportAndExportAsKeyEightSawThem) {
    StateDir dir;
    JournaledRun run{rel(-100)};
    run.s.answer("i");
    typeThreeDriverRules(run.s);
    run.s.press('1');
    play(run.s, threeDriverRace(), 2020);
    run.s.at(rel(2030)).press('8').answer("race.txt").press('8').answer("race.html");
    run.go(dir.folder);
    ASSERT_EQ(run.state.teamRules, threeDriverRules());
    const std::string id = dir.sessions().at(0).id;

    TempFolder out;
    for (const char* name : {"race.txt", "race.html"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(reportSession(dir.folder, id, out / name).exitStatus, 0);
        EXPECT_EQ(readFile(out / name), run.s.fileText(name));
    }
    EXPECT_EQ(run.s.fileText("race.txt"), fixtureText("race/stints_race.txt"));

    ASSERT_EQ(exportSessionCsv(dir.folder, id, out / "race.csv").exitStatus, 0);
    std::string expected =
        "format,kart,name,lap,lap time (s),crossing,split (s),status,driver,stint\r\n";
    const char* const drivers[] = {"", "Ann", "Bob", "Cy"};
    int number = 0;
    for (const StintLap& l : threeDriverLaps()) {
        const Hundredths at = rel(l.crossing);
        ++number;
        char row[160];
        std::snprintf(row, sizeof row, "race,2,Driver,%d,%.2f,10:%02lld:%05.2f,%s,%s,%s,%d\r\n",
                      number, l.time, static_cast<long long>((at - rel(0)).count() / 6000),
                      static_cast<double>((at - rel(0)).count() % 6000) / 100,
                      number == 1 ? "61.00" : "", l.counts ? "pressed" : "not counting",
                      drivers[l.stint], l.stint);
        expected += row;
    }
    EXPECT_EQ(readFile(out / "race.csv"), expected);
}

}  // namespace
}  // namespace tvx::test
