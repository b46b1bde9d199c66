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
#include "journal/journal_fixtures.h"
#include "session/session_screen.h"
#include "shell/program.h"
#include "shell/session_commands.h"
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
    StateFolder folder{temp / "torvanex", ""};
    std::vector<SessionInfo> sessions() const { return JournalStore(folder.path).list(); }
    std::string journal(const std::string& id) const {
        return readFile(folder.path + "/" + id + ".tvj");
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
    EXPECT_TRUE(dir.journal(dir.sessions()[0].id).ends_with("\nclosed\n"));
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
        EXPECT_EQ(dir.journal(dir.sessions()[0].id).ends_with("\nend\n"), !c.lapTimed);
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
    const std::string journal = readFile(path);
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
    // One line on the start-up screen; then the program works and journals as ever.
    EXPECT_EQ(first.row(10).substr(0, 43), "  ENTER 'm' FOR METRIC OR 'i' FOR ENGLISH??");
    EXPECT_EQ(
        first.row(8),
        fittedTo(
            "  Journal 2026-12-20_10-00-00 set aside: was written by a newer version (format 7)",
            80));
    JournaledRun run{secs(36000)};
    startRaceAfterStartUp(run.s);
    run.go(dir.folder);
    EXPECT_EQ(run.state.clockRunning, 1);
    ASSERT_EQ(dir.sessions().size(), 1u);
    EXPECT_EQ(dir.sessions()[0].keyCount, 3u);
}

TEST(Recovery, AStateFolderThatCannotBeUsedIsOneLineAndTheProgramWorks) {
    TempFolder temp;
    writeFile(temp / "file", "");
    const struct {
        StateFolder folder;
        std::string line;
    } cases[] = {
        // Too long with the folder's path: the reason shows in full.
        {{temp / "file/torvanex", ""},
         "  Sessions are not kept: cannot create the state folder: " + temp / "file" +
             " is not a folder"},
        {stateFolderFor(nullptr, nullptr), "  Sessions are not kept: no home folder is set (HOME)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        JournaledRun first{secs(36000)};
        first.go(c.folder);
        EXPECT_EQ(first.row(8), fittedTo(c.line, 80));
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
    EXPECT_TRUE(dir.journal(kept[1].id).ends_with("key 3610000 F9\nnext 2026-12-23_10-01-40\n"));

    TempFolder out;
    EXPECT_EQ(reportSession(dir.folder, kept[1].id, out / "old.txt").exitStatus, 0);
    EXPECT_EQ(readFile(out / "old.txt"), a.fileText("race1.txt"));
    EXPECT_EQ(exportSessionCsv(dir.folder, kept[1].id, out / "old.csv").exitStatus, 0);
    EXPECT_EQ(readFile(out / "old.csv"),
              "format,kart,lap,lap time (s),crossing,split (s)\r\n"
              "race,Leader,1,61.43,10:01:02.43,\r\n"
              "race,Driver,1,62.90,10:01:03.90,1.47\r\n"
              "race,Pursuit,1,64.01,10:01:05.01,1.11\r\n");
    EXPECT_EQ(exportSessionCsv(dir.folder, kept[0].id, out / "new.csv").exitStatus, 0);
    EXPECT_EQ(readFile(out / "new.csv"),
              "format,kart,lap,lap time (s),crossing,split (s)\r\n"
              "race,Leader,1,69.50,10:02:50.50,\r\n");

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
        practice.starts_with("format,kart,lap,lap time (s),crossing\r\n"
                             "practice,\"Blue, 12\",1,59.11,13:54:29.61\r\n"
                             "practice,\"Red \"\"7\"\"\",1,60.03,13:54:30.94\r\n"))
        << practice;
    ASSERT_EQ(
        exportSessionCsv(splitDir.folder, splitDir.sessions()[0].id, out / "s.csv").exitStatus, 0);
    EXPECT_EQ(
        readFile(out / "s.csv"),
        "format,kart,lap,lap time (s),crossing,interval 1 (s),interval 2 (s),interval 3 (s)\r\n"
        "split,Ann,1,60.51,13:54:21.54,20.17,20.17,20.17\r\n"
        "split,Ann,2,60.51,13:55:22.05,20.17,20.17,20.17\r\n"
        "split,Car 2,1,121.02,13:55:22.59,40.34,40.34,40.34\r\n");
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
