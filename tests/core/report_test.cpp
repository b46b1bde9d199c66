#include "core/report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/scenario.h"

namespace tvx::test {
namespace {

TEST(SafeWrite, ReplacesAnOldFileOnlyWhenTheNewOneIsComplete) {
    Scenario s;
    auto path = (s.dir() / "race.txt").string();
    EXPECT_EQ(writeFileSafely(path, "first\r\n"), std::nullopt);
    EXPECT_EQ(s.fileText("race.txt"), "first\r\n");
    EXPECT_EQ(writeFileSafely(path, "second\r\n"), std::nullopt);
    EXPECT_EQ(s.fileText("race.txt"), "second\r\n");
    // Nothing but the report is left in the folder.
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(s.dir())) { (void)e; ++files; }
    EXPECT_EQ(files, 1);
}

TEST(SafeWrite, SaysWhyItFailed) {
    Scenario s;
    EXPECT_EQ(writeFileSafely("", "x"), "no file name was given");
    EXPECT_EQ(writeFileSafely((s.dir() / "missing" / "r.txt").string(), "x"), "the folder does not exist");
    EXPECT_EQ(writeFileSafely(s.dir().string(), "x"), "that is a folder, not a file");
    EXPECT_EQ(writeFileSafely("/dev/full", "x"), "No space left on device");
    if (::geteuid() != 0) {
        ::chmod(s.dir().c_str(), 0500);
        EXPECT_EQ(writeFileSafely((s.dir() / "r.txt").string(), "x"), "Permission denied");
        ::chmod(s.dir().c_str(), 0700);
    }
}

TEST(SaveReport, AFailureIsNamedOnTheMenuScreenAndTheOperatorCanSaveAgain) {
    Scenario s;
    int writes = 0;
    auto report = [&](TextSink& out) {
        ++writes;
        out.put("lap");
        out.lineEnd();
    };
    s.answer("/dev/full");
    s.run([&](Context& c) { saveReport(c, report); });
    EXPECT_EQ(s.row(11).substr(0, 64), "  Not saved: /dev/full: No space left on device. Press any key. ");
    s.press('x').answer("ok.txt");
    s.run([&](Context& c) {
        c.con.waitAnyKey();  // the key the message waits for
        saveReport(c, report);
    });
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(s.fileText("ok.txt"), "lap\r\n");
    EXPECT_EQ(s.text(13, 1, 21), "  PRESS KEY TO SELECT");  // back on the redrawn menu
    EXPECT_EQ(s.row(10), std::string(80, ' '));
}

TEST(SaveReport, AFileNameWithLettersBeyondASCIIIsSavedUnderThatName) {
    Scenario s;
    s.answer("résumé.txt");
    s.run([&](Context& c) {
        saveReport(c, [](TextSink& out) { writeLine(out, "Driver = Jörg"); });
    });
    EXPECT_EQ(s.fileText("résumé.txt"), "Driver = Jörg\r\n");
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(s.dir())) {
        EXPECT_EQ(e.path().filename().string(), "résumé.txt");
        ++files;
    }
    EXPECT_EQ(files, 1);
}

}  // namespace
}  // namespace tvx::test
