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

TEST(SafeWrite, ReplacesAnOldFileOnlyWhenTheNewOneIsComplete) {
    Scenario s;
    auto path = (s.dir() / "race.txt").string();
    EXPECT_EQ(writeFileSafely(path, "first\r\n"), std::nullopt);
    EXPECT_EQ(s.fileText("race.txt"), "first\r\n");
    EXPECT_EQ(writeFileSafely(path, "second\r\n"), std::nullopt);
    EXPECT_EQ(s.fileText("race.txt"), "second\r\n");
    // Nothing but the report is left in the folder.
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(s.dir())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST(SafeWrite, SaysWhyItFailed) {
    Scenario s;
    EXPECT_EQ(writeFileSafely("", "x"), "no file name was given");
    EXPECT_EQ(writeFileSafely((s.dir() / "missing" / "r.txt").string(), "x"),
              "the folder does not exist");
    EXPECT_EQ(writeFileSafely(s.dir().string(), "x"), "that is a folder, not a file");
    EXPECT_EQ(writeFileSafely("/dev/full", "x"), "No space left on device");
    if (::geteuid() != 0) {
        ::chmod(s.dir().c_str(), 0500);
        EXPECT_EQ(writeFileSafely((s.dir() / "r.txt").string(), "x"), "Permission denied");
        ::chmod(s.dir().c_str(), 0700);
    }
}

namespace fs = std::filesystem;

void putFile(const fs::path& file, const std::string& text, mode_t mode = 0644) {
    std::ofstream(file, std::ios::binary) << text;
    ::chmod(file.c_str(), mode);
}

struct stat statOf(const fs::path& file) {
    struct stat st {};
    ::lstat(file.c_str(), &st);
    return st;
}

mode_t newFileMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Each case prepares the folder, saves "new\r\n" to `name` in it and checks what must hold.
// The refusals rest on the mode bits as well as on access(), so they hold when the tests run
// as root (who passes every access check), as they do in CI.
struct SaveCase {
    const char* what;
    std::function<void(const fs::path&)> prepare;
    const char* name;
    std::optional<std::string> failure;
    std::function<void(const fs::path&)> check;
};

TEST(SafeWrite, ReplacesOnlyWhatTheUserMayWriteAndKeepsItsPermissions) {
    const std::string kNew = "new\r\n";
    static ino_t oldInode = 0;
    auto remember = [](const fs::path& f) { oldInode = statOf(f).st_ino; };
    const std::vector<SaveCase> cases = {
        {"a new report gets the mode of a new file", [](const fs::path&) {}, "r.txt", std::nullopt,
         [&](const fs::path& d) {
             EXPECT_EQ(readFile(d / "r.txt"), kNew);
             EXPECT_EQ(statOf(d / "r.txt").st_mode & 07777, newFileMode());
         }},
        {"an old report is renamed over and keeps its mode",
         [&](const fs::path& d) {
             putFile(d / "r.txt", "old\r\n", 0640);
             remember(d / "r.txt");
         },
         "r.txt", std::nullopt,
         [&](const fs::path& d) {
             EXPECT_EQ(readFile(d / "r.txt"), kNew);
             EXPECT_EQ(statOf(d / "r.txt").st_mode & 07777, 0640u);
             EXPECT_NE(statOf(d / "r.txt").st_ino, oldInode) << "not replaced by rename";
         }},
        {"another user's report keeps its owner and group",
         [](const fs::path& d) {
             putFile(d / "r.txt", "old\r\n", 0664);
             if (::geteuid() == 0) {
                 EXPECT_EQ(::chown((d / "r.txt").c_str(), 65534, 65534), 0);
             }
         },
         "r.txt", std::nullopt,
         [&](const fs::path& d) {
             const uid_t owner = ::geteuid() == 0 ? 65534 : ::geteuid();
             EXPECT_EQ(readFile(d / "r.txt"), kNew);
             EXPECT_EQ(statOf(d / "r.txt").st_uid, owner);
             EXPECT_EQ(statOf(d / "r.txt").st_mode & 07777, 0664u);
         }},
        {"a write-protected report is refused, even for root",
         [](const fs::path& d) {
             putFile(d / "r.txt", "old\r\n", 0444);
             putFile(d / ".r.txt.tvx-tmp", "half");  // a killed save's leftover goes all the same
         },
         "r.txt", "Permission denied",
         [](const fs::path& d) {
             EXPECT_EQ(readFile(d / "r.txt"), "old\r\n");
             EXPECT_EQ(statOf(d / "r.txt").st_mode & 07777, 0444u);
         }},
        {"a report in a folder that takes no new file is written in place",
         [&](const fs::path& d) {
             fs::create_directory(d / "ro");
             putFile(d / "ro" / "r.txt", "an old and longer text\r\n", 0600);
             remember(d / "ro" / "r.txt");
             ::chmod((d / "ro").c_str(), 0555);
         },
         "ro/r.txt", std::nullopt,
         [&](const fs::path& d) {
             ::chmod((d / "ro").c_str(), 0755);
             EXPECT_EQ(readFile(d / "ro" / "r.txt"), kNew) << "cut to the new length";
             EXPECT_EQ(statOf(d / "ro" / "r.txt").st_ino, oldInode);
             EXPECT_EQ(statOf(d / "ro" / "r.txt").st_mode & 07777, 0600u);
         }},
        {"no new report in a folder that takes no new file",
         [](const fs::path& d) {
             fs::create_directory(d / "ro");
             ::chmod((d / "ro").c_str(), 0555);
         },
         "ro/r.txt", "Permission denied",
         [](const fs::path& d) {
             ::chmod((d / "ro").c_str(), 0755);
             EXPECT_FALSE(fs::exists(d / "ro" / "r.txt"));
         }},
        {"a report with a second name is written in place, so both names read it",
         [](const fs::path& d) {
             putFile(d / "r.txt", "old\r\n");
             fs::create_hard_link(d / "r.txt", d / "other.txt");
         },
         "r.txt", std::nullopt,
         [&](const fs::path& d) { EXPECT_EQ(readFile(d / "other.txt"), kNew); }},
        {"a killed save's leftover is removed by the next save of that name",
         [](const fs::path& d) { putFile(d / ".r.txt.tvx-tmp", "half a rep"); }, "r.txt",
         std::nullopt, [&](const fs::path& d) { EXPECT_EQ(readFile(d / "r.txt"), kNew); }},
        {"a link to a file that does not exist yet creates the file",
         [](const fs::path& d) { fs::create_symlink("target.txt", d / "link.txt"); }, "link.txt",
         std::nullopt,
         [&](const fs::path& d) {
             EXPECT_TRUE(fs::is_symlink(d / "link.txt"));
             EXPECT_EQ(readFile(d / "target.txt"), kNew);
         }},
        {"a link to an existing file replaces the file and stays a link",
         [](const fs::path& d) {
             fs::create_directory(d / "sub");
             putFile(d / "target.txt", "old\r\n", 0600);
             fs::create_symlink("../target.txt", d / "sub" / "link.txt");  // relative to its folder
         },
         "sub/link.txt", std::nullopt,
         [&](const fs::path& d) {
             EXPECT_TRUE(fs::is_symlink(d / "sub" / "link.txt"));
             EXPECT_EQ(readFile(d / "target.txt"), kNew);
             EXPECT_EQ(statOf(d / "target.txt").st_mode & 07777, 0600u);
         }},
        {"a link into a folder that does not exist",
         [](const fs::path& d) { fs::create_symlink("nowhere/t.txt", d / "link.txt"); }, "link.txt",
         "the link leads into a folder that does not exist", [](const fs::path&) {}},
        {"a pipe that nobody reads is refused at once, not waited on",
         [](const fs::path& d) { ::mkfifo((d / "pipe").c_str(), 0644); }, "pipe",
         "No such device or address", [](const fs::path&) {}},
        {"links in a circle",
         [](const fs::path& d) {
             fs::create_symlink("b.txt", d / "a.txt");
             fs::create_symlink("a.txt", d / "b.txt");
         },
         "a.txt", "Too many levels of symbolic links", [](const fs::path&) {}},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario s;
        c.prepare(s.dir());
        EXPECT_EQ(writeFileSafely((s.dir() / c.name).string(), kNew), c.failure);
        c.check(s.dir());
        for (auto& e : fs::recursive_directory_iterator(s.dir())) {
            EXPECT_EQ(e.path().string().find(".tvx-tmp"), std::string::npos)
                << e.path() << " left behind";
        }
    }
}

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
    for (auto& e : std::filesystem::directory_iterator(s.dir())) {
        EXPECT_EQ(e.path().filename().string(), "résumé.txt");
        ++files;
    }
    EXPECT_EQ(files, 1);
}

}  // namespace
}  // namespace tvx::test
