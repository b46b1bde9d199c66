#include "core/safe_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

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
    for (const auto& e : std::filesystem::directory_iterator(s.dir())) {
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
        for (const auto& e : fs::recursive_directory_iterator(s.dir())) {
            EXPECT_EQ(e.path().string().find(".tvx-tmp"), std::string::npos)
                << e.path() << " left behind";
        }
    }
}

}  // namespace
}  // namespace tvx::test
