// Journals written by version 1.1.0 (journal version 1), one of each format, kept as they were
// written, and the same sessions in journal version 2 (checked lines): every later version must
// list, report, export and bring them back byte for byte as 1.1.0 did. Two sessions with
// corrections, kept as keyset 2 wrote them, report and export as that version did.
#include "store/journal_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/clock_frame.h"
#include "shell/program.h"
#include "shell/recovery.h"
#include "shell/session_commands.h"
#include "store/journal_store.h"
#include "support/files.h"
#include "support/scenario.h"

namespace tvx::test {
namespace {

struct Fixture {
    const char* name;  // tests/fixtures/journal/<name>.tvj, .v2.tvj, .report.txt, .csv
    const char* id;    // the session identifier the journal was kept under
    Hundredths quit;   // the reading of its F10
    Hundredths saved;  // the reading its report was written at (the last key)
};

const Fixture kFixtures[] = {
    {"race", "2026-12-23_13-53-30", Hundredths{5019921}, Hundredths{5019971}},
    {"practice", "2026-12-23_13-53-29", Hundredths{5019150}, Hundredths{5019200}},
    {"split", "2026-12-23_13-53-20", Hundredths{5016293}, Hundredths{5016339}},
};

// Sessions with corrections, as the version before keyset 3 wrote them (journal version 2,
// keyset 2): D with Up past lap 1 and with 0, S, N; on the split screen I with Enter and a
// digit after it, and D with 0 and Up. Their keys read as they did then.
const Fixture kKeyset2[] = {
    {"practice-keyset2", "2026-12-23_13-53-29", {}, {}},
    {"split-keyset2", "2026-12-23_13-53-20", {}, {}},
};

std::string fixture(const Fixture& f, const char* suffix) {
    return fixtureText(std::string("journal/") + f.name + suffix);
}

// The fixture's session written as journal version `version`.
std::string rewritten(const Fixture& f, int version) {
    JournalRead read = parseJournal(fixture(f, ".tvj"));
    JournalHeader header = read.journal->header;
    header.version = version;
    return journalText(header, read.journal->events);
}

// A state folder holding the journal, cut after `keepUpTo` when that is given.
struct KeptJournal {
    TempFolder temp;
    StateFolder folder{temp / "torvanex", {}};
    KeptJournal(const Fixture& f, const std::string& keepUpTo = {}, bool current = false) {
        std::filesystem::create_directories(folder.path);
        std::string text = fixture(f, current ? ".v2.tvj" : ".tvj");
        if (!keepUpTo.empty()) text.resize(text.find(keepUpTo) + keepUpTo.size());
        writeFile(folder.path + "/" + f.id + ".tvj", text);
    }
};

// As 1.1.0 wrote them, and the same sessions in journal version 2, which is still written as it
// was kept; and the corrected sessions of keyset 2.
TEST(JournalFixtures, EachReportsAndExportsAsItsVersionDid) {
    for (const auto& [f, current] : {std::pair{kFixtures[0], false},
                                     {kFixtures[1], false},
                                     {kFixtures[2], false},
                                     {kFixtures[0], true},
                                     {kFixtures[1], true},
                                     {kFixtures[2], true},
                                     {kKeyset2[0], false},
                                     {kKeyset2[1], false}}) {
        SCOPED_TRACE(std::string(f.name) + (current ? ", version 2" : ""));
        if (current) {
            EXPECT_EQ(rewritten(f, 2), fixture(f, ".v2.tvj"));
        }
        KeptJournal kept(f, {}, current);
        TempFolder out;
        CommandLine report = reportSession(kept.folder, f.id, out / "report.txt");
        ASSERT_EQ(report.exitStatus, 0) << report.text;
        EXPECT_EQ(readFile(out / "report.txt"), fixture(f, ".report.txt"));
        CommandLine csv = exportSessionCsv(kept.folder, f.id, out / "laps.csv");
        ASSERT_EQ(csv.exitStatus, 0) << csv.text;
        EXPECT_EQ(readFile(out / "laps.csv"), fixture(f, ".csv"));
    }
}

// The same journals lost after their F10 (the quit never confirmed): a new run brings the
// session back, and key 8 writes the same report.
TEST(JournalFixtures, EachLostAfterItsF10ComesBackWithTheSameReport) {
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.name);
        KeptJournal kept(f, "F10\n");
        Scenario s{f.quit};
        ClockFrame frame{s.term};
        Console con{frame};
        SessionState state;
        Context ctx{state, con};
        s.answer("y").at(f.saved).press('8').answer("report.txt");
        s.run([&](Context&) { runJournaledProgram(ctx, programActions(), kept.folder, &frame); });
        EXPECT_EQ(s.fileText("report.txt"), fixture(f, ".report.txt"));
    }
}

}  // namespace
}  // namespace tvx::test
