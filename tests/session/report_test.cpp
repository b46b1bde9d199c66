#include "session/report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "core/characters.h"
#include "support/scenario.h"

namespace tvx::test {
namespace {

TEST(SaveReport, AFailureShowsTheWholeReasonAndThePromptWithinItsRows) {
    struct Case {
        std::string name, reason;
        std::size_t rows;
    };
    const std::string longPath = "/srv/karts/" + std::string(150, 'd') + "/season/race.txt";
    std::string cyrillicPath = "/srv/";
    for (int i = 0; i < 60; ++i) cyrillicPath += "Дм";
    cyrillicPath += "/гонка.txt";
    const std::vector<Case> cases = {
        {"race.txt", "the folder does not exist", 1},
        {"", "no file name was given", 1},
        {"nofolder/race.txt", "the link leads nowhere (No such file or directory)", 2},
        {longPath, "Permission denied", 2},
        {longPath, std::string(61, 'r'), 2},  // the longest reason that still fits one row
        {"r.txt",
         "a reason of many words that runs on well past the end of one row of the screen "
         "and on into the next one too",
         3},
        {longPath, "one word " + std::string(100, 'w'), 4},  // a word wider than a row runs on
        {cyrillicPath, "Permission denied", 2},  // cut between letters, counted in characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " / " + c.reason);
        const std::vector<std::string> rows = saveFailureRows(c.name, c.reason);
        EXPECT_EQ(rows.size(), c.rows);
        std::string all;
        for (const std::string& row : rows) {
            EXPECT_LE(characterCount(row), 79) << row;
            EXPECT_EQ(charactersOf(row).find(U'\uFFFD'), std::u32string::npos) << row;
            for (char ch : row)
                if (ch != ' ') all += ch;
        }
        EXPECT_EQ(rows[0].rfind("  Not saved: ", 0), 0u);
        std::string reason;
        for (char ch : c.reason)
            if (ch != ' ') reason += ch;
        EXPECT_NE(all.find(reason + ".Pressanykey."), std::string::npos) << "reason or prompt cut";
        EXPECT_EQ(rows.back().substr(rows.back().size() - 14), "Press any key.");
        if (c.name.size() > 60) {
            EXPECT_NE(rows[0].find("..."), std::string::npos);
            const std::string end = c.name.substr(c.name.rfind('/')) + ":";
            EXPECT_EQ(rows[0].substr(rows[0].size() - end.size()), end) << "the file name shows";
        }
    }
}

TEST(SaveReport, ALongNameInAMissingFolderKeepsThePromptOnTheScreen) {
    Scenario s;
    const std::string name = "missing-" + std::string(100, 'f') + "/race.txt";
    s.answer(name);
    s.run([&](Context& c) { saveReport(c, [](TextSink& out) { out.put("lap"); }); });
    // The answer runs from row 10 into row 12; the message stands on the two rows after it.
    EXPECT_EQ(s.row(13).substr(0, 13), "  Not saved: ");
    EXPECT_NE(s.row(13).find("..."), std::string::npos) << s.row(13);
    EXPECT_EQ(s.screen(13, 13).substr(s.screen(13, 13).size() - 10), "/race.txt:");
    EXPECT_EQ(s.screen(14, 14), "  the folder does not exist. Press any key.");
    EXPECT_EQ(s.con.cursorRow(), 14);
    EXPECT_EQ(s.con.cursorColumn(), 44);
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
    EXPECT_EQ(s.row(11).substr(0, 64),
              "  Not saved: /dev/full: No space left on device. Press any key. ");
    s.press('x').answer("ok.txt");
    s.runFromMenu([&](Context& c) {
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
    s.run(
        [&](Context& c) { saveReport(c, [](TextSink& out) { writeLine(out, "Driver = Jörg"); }); });
    EXPECT_EQ(s.fileText("résumé.txt"), "Driver = Jörg\r\n");
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(s.dir())) {
        EXPECT_EQ(e.path().filename().string(), "résumé.txt");
        ++files;
    }
    EXPECT_EQ(files, 1);
}

}  // namespace
}  // namespace tvx::test
