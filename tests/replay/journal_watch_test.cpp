/*
 * Checks how a journal file is followed while another program writes it. Bytes are appended to
 * real files in a temporary folder; readMore turns the new complete lines into events, which the
 * tests take out between reads. The folder watch gives a descriptor to poll, and after a wake the
 * tests call drain before retry, which tells whether the folder is watched again. Which session is
 * being timed is judged from the journals' names, their end lines and the locks held on them.
 */
#include "replay/journal_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include "store/journal_fixtures.h"

namespace tvx::test {
namespace {

namespace fs = std::filesystem;
using keys::F;

void append(const std::string& path, const std::string& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// The events are copied out before the clear, so each comparison sees just those added since the
// last call.
std::vector<JournalEvent> taken(JournalTail& tail) {
    std::vector<JournalEvent> events(tail.events().begin(), tail.events().end());
    tail.events().clear();
    return events;
}

TEST(JournalTail, TakesCompleteLinesAsTheyComeAndStopsAtTheEnd) {
    TempFolder dir;
    const std::string path = dir / "a.tvj";
    const std::string header = formatHeader(raceHeader());
    append(path, "");
    JournalTail tail(path);
    const JournalEvent f9 = JournalEvent::keyAt(5221500_h, F(9));
    const JournalEvent f1 = JournalEvent::keyAt(5228000_h, F(1));
    // Cut after 7 bytes, this line leaves "key 522" in the file, which must give no event; the
    // next step adds "8000 F1" with the checksum and the line end, and only then does F1 come.
    const std::string second = checkedLine("key 5228000 F1");
    // What is appended each time, and the events then taken.
    const std::pair<std::string, std::vector<JournalEvent>> steps[] = {
        {header.substr(0, 40), {}},  // a header cut short: no header yet, no problem
        {header.substr(40), {}},
        {checkedLines({"key 5221500 F9"}) + second.substr(0, 7),
         {f9}},  // a line without its end waits for it
        {second.substr(7) + "\n" + checkedLines({"note a person's line", "save ok"}),
         {f1, JournalEvent::of(EventKind::Note, "a person's line"),
          JournalEvent::of(EventKind::SaveOk)}},
        {checkedLines({"end", "key 5229000 F2"}),
         {JournalEvent::of(EventKind::End)}},  // nothing after it
    };
    for (const auto& [bytes, events] : steps) {
        SCOPED_TRACE(bytes);
        append(path, bytes);
        EXPECT_TRUE(tail.readMore()) << tail.status().error().text();
        EXPECT_EQ(taken(tail), events);
    }
    ASSERT_TRUE(tail.header());
    EXPECT_EQ(tail.header()->start, raceHeader().start);
    EXPECT_TRUE(tail.finished());
}

TEST(JournalTail, ALineThatDoesNotReadEndsTheReadingAndKeepsWhatCameBefore) {
    const std::string header = formatHeader(raceHeader());
    // The first two cases carry correct checksums, so they can fail only for their content: an
    // unknown word, and 5221000 coming after 5221600.
    const std::pair<const char*, std::string> cases[] = {
        {"an unknown line", checkedLines({"key 5221500 F9", "key 5221600 F1", "bogus"})},
        {"a reading going back",
         checkedLines({"key 5221500 F9", "key 5221600 F1", "key 5221000 F2"})},
        {"a line that does not match its checksum",
         checkedLines({"key 5221500 F9", "key 5221600 F1"}) + "key 5221700 F2 #00000000\n"},
        {"a header that does not read",
         "torvanex-journal 1\norigin 2026-13-40\nformat race\n"
         "start 1\nkey 1 F1\n"},
    };
    for (const auto& [what, more] : cases) {
        SCOPED_TRACE(what);
        TempFolder dir;
        const std::string path = dir / "a.tvj";
        // A case with its own header is the whole file and fails at its first read. The others are
        // appended to a journal already read up to its F5 line, so the bad line is met in the
        // middle of following.
        const bool whole = more.starts_with("torvanex");
        append(path, whole ? more : header + checkedLines({"key 5221400 F5"}));
        JournalTail tail(path);
        if (!whole) {
            ASSERT_TRUE(tail.readMore());
            EXPECT_EQ(taken(tail).size(), 1u);
            append(path, more);
        }
        EXPECT_FALSE(tail.readMore());
        EXPECT_TRUE(tail.status().is(Fault::Unreadable));
        // What came before the bad line is kept.
        EXPECT_EQ(taken(tail).size(), whole ? 0u : 2u);
    }
}

// The 13:00 file is written after the 14:30 one, so the newest must be found by the id and not by
// the time of writing.
TEST(SessionBeingTimed, TheNewestUnfinishedJournalARunningInstanceHolds) {
    TempFolder dir;
    const std::string header = formatHeader(raceHeader());
    // id, finished, held
    const std::tuple<const char*, bool, bool> journals[] = {
        {"2026-12-23_14-30-14", false, true},   // the one
        {"2026-12-23_13-00-00", false, true},   // older
        {"2026-12-23_15-00-00", true, true},    // newer but finished
        {"2026-12-23_16-00-00", false, false},  // newer but no instance holds it
    };
    std::vector<int> locks;
    for (const auto& [id, finished, held] : journals) {
        const std::string path = dir / (std::string(id) + ".tvj");
        append(path, header + (finished ? checkedLines({"end"}) : ""));
        EXPECT_FALSE(heldByRunningInstance(path));
        if (!held) continue;
        // A flock belongs to the open file description, so a lock taken here conflicts with one
        // tried through another open, even in the same process. That lets the test play the
        // running instance.
        int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        EXPECT_TRUE(heldByRunningInstance(path));
        locks.push_back(fd);
    }
    EXPECT_EQ(sessionBeingTimed(dir.dir.string()), "2026-12-23_14-30-14");
    EXPECT_EQ(sessionBeingTimed(dir.dir.string(), {"2026-12-23_14-30-14"}), "2026-12-23_13-00-00");
    for (int fd : locks) ::close(fd);
    EXPECT_EQ(sessionBeingTimed(dir.dir.string()), std::nullopt);
    EXPECT_FALSE(heldByRunningInstance(dir / "2026-12-23_14-30-14.tvj"));
}

// poll does not take the notification, so without a drain the descriptor would still be readable
// at the next check.
bool wakes(const FolderWatch& watch) {
    pollfd p{watch.fd(), POLLIN, 0};
    return ::poll(&p, 1, 1000) == 1;
}

TEST(FolderWatch, AFolderMadeLaterIsWatchedOnceItIsThere) {
    TempFolder dir;
    const std::string folder = dir / "state/torvanex";
    FolderWatch watch(folder);
    ASSERT_GE(watch.fd(), 0);
    EXPECT_FALSE(watch.watching());
    fs::create_directories(folder);  // two levels at once, as the program makes them
    ASSERT_TRUE(wakes(watch));
    watch.drain();
    EXPECT_TRUE(watch.retry());
    append(folder + "/2026-12-23_14-30-14.tvj", "x");
    EXPECT_TRUE(wakes(watch));
    EXPECT_TRUE(watch.drain());
    EXPECT_FALSE(watch.drain());
    // Gone: watched again once it is made again.
    fs::remove_all(dir / "state");
    ASSERT_TRUE(wakes(watch));
    watch.drain();
    // A retry that fails must leave something watched above the missing folder, or making it again
    // would not wake the poll below.
    EXPECT_FALSE(watch.retry());
    fs::create_directories(folder);
    EXPECT_TRUE(wakes(watch));
    watch.drain();
    EXPECT_TRUE(watch.retry());
}

TEST(FolderWatch, AFolderRemovedWhileAProgramHoldsItOpenIsLetGoAndWatchedAgain) {
    TempFolder dir;
    const std::string folder = dir / "torvanex";
    fs::create_directories(folder);
    append(folder + "/2026-12-23_14-30-14.tvj", "x");
    FolderWatch watch(folder);
    ASSERT_TRUE(watch.watching());
    watch.takeListChanged();
    // The timing program holds the folder open: its removal gives no notification of its own.
    const int held = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The open descriptor keeps the removed folder's inode alive, so it is closed only at the end
    // of the test.
    ASSERT_GE(held, 0);
    fs::remove_all(folder);
    ASSERT_TRUE(wakes(watch));
    watch.drain();
    EXPECT_FALSE(watch.watching());
    EXPECT_TRUE(watch.takeListChanged());
    EXPECT_FALSE(watch.retry());
    fs::create_directories(folder);
    ASSERT_TRUE(wakes(watch));
    watch.drain();
    EXPECT_TRUE(watch.retry());
    EXPECT_TRUE(watch.takeListChanged());
    append(folder + "/2026-12-23_14-30-14.tvj", "y");
    ASSERT_TRUE(wakes(watch));
    watch.drain();
    EXPECT_EQ(watch.takeAppended(), std::set<std::string>{"2026-12-23_14-30-14"});
    ::close(held);
}

TEST(JournalTail, AJournalWrittenAnewUnderItsNameIsReadOnWhenItBeginsAsTheOneRead) {
    const std::string header = formatHeader(raceHeader());
    const std::string read = header + checkedLines({"key 5221500 F9", "key 5221600 F1"});
    const JournalEvent f2 = JournalEvent::keyAt(5222000_h, F(2));
    // The second case has as many bytes as the journal read and differs only in one reading,
    // 5221700 for 5221600, so the size alone cannot tell them apart.
    const std::pair<const char*, std::string> cases[] = {
        {"the same beginning", read},
        {"another beginning", header + checkedLines({"key 5221500 F9", "key 5221700 F1"})},
        {"a shorter one", header},
    };
    for (const auto& [what, anew] : cases) {
        SCOPED_TRACE(what);
        TempFolder dir;
        const std::string path = dir / "a.tvj";
        append(path, read);
        JournalTail tail(path);
        ASSERT_TRUE(tail.readMore());
        EXPECT_EQ(taken(tail).size(), 2u);
        fs::remove(path);
        append(path, anew + checkedLines({"key 5222000 F2"}));
        ASSERT_TRUE(tail.readMore()) << tail.status().error().text();
        const bool same = anew == read;
        // Only a file that begins with the bytes already read is followed further; otherwise even
        // the new F2 line gives no event, yet the status stays good.
        EXPECT_EQ(taken(tail), same ? std::vector<JournalEvent>{f2} : std::vector<JournalEvent>{});
        EXPECT_TRUE(tail.status());
    }
}

}  // namespace
}  // namespace tvx::test
