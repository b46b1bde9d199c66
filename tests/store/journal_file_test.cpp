/*
 * Checks the journal writer on real descriptors, mostly by reading the file back and comparing it
 * byte for byte. The failures are real ones too: a child killed by a signal, the device /dev/full,
 * and a file size limit that acts as a full disk. A line that cannot be written is kept back and
 * append answers false; a later append, or closing the journal, writes what waits in its old
 * order.
 */
#include "store/journal_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "store/journal_fixtures.h"
#include "support/hundredths.h"

namespace tvx::test {
namespace {

int openForAppend(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
}

std::string numberedLine(int n) { return "note line " + std::to_string(n); }
std::string numberedLines(int last) {
    std::string lines;
    for (int n = 1; n <= last; ++n) lines += numberedLine(n) + "\n";
    return lines;
}

TEST(JournalFile, LinesAreInTheFileAtOnceSoAKillLosesNothing) {
    TempFolder folder;
    const std::string path = folder / "killed.tvj";
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // SIGKILL cannot be caught, so no destructor or exit handler runs in the child. What the
        // parent reads was therefore written by the append calls themselves.
        auto* file = new JournalFile(openForAppend(path), path);  // never destroyed
        for (int n = 1; n <= 200; ++n) file->append(numberedLine(n));
        ::kill(::getpid(), SIGKILL);
        ::_exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that reached _exit(3) was not killed, and the comparison below would then prove
    // nothing about a kill.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(readFile(path), numberedLines(200));
}

TEST(JournalFile, WrittenLinesAreFlushedInTheBackground) {
    TempFolder folder;
    const std::string path = folder / "synced.tvj";
    JournalFile file(openForAppend(path), path);
    EXPECT_TRUE(file.waitSynced(std::chrono::milliseconds(0)));  // nothing to flush yet
    for (int n = 1; n <= 20; ++n) ASSERT_TRUE(file.append(numberedLine(n)));
    EXPECT_TRUE(file.waitSynced(std::chrono::seconds(10)));
    EXPECT_FALSE(file.failed());
    EXPECT_EQ(file.takeProblem(), std::nullopt);
}

TEST(JournalFile, AFullDiskIsToldOnceAndTimingGoesOn) {
    // Linux's /dev/full opens normally but fails a write with ENOSPC, so the error text comes from
    // the system.
    int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0) GTEST_SKIP() << "no /dev/full here";
    JournalFile file(fd, "/dev/full");
    EXPECT_FALSE(file.append("key 5221500 F9"));
    EXPECT_TRUE(file.failed());
    auto problem = file.takeProblem();
    ASSERT_TRUE(problem);
    EXPECT_EQ(*problem, (Error{Fault::JournalNotWritten, "/dev/full", "No space left on device"}));
    EXPECT_FALSE(file.appendEvent(JournalEvent::keyAt(5221600_h, keys::F(1))));
    EXPECT_EQ(file.takeProblem(), std::nullopt);  // once only
    EXPECT_TRUE(file.failed());
    // append keeps the line as given, 14 bytes and a line end, while appendEvent adds a space, a #
    // and eight digits: 15 + 25 = 40 bytes wait.
    EXPECT_EQ(file.keptBack(), ("key 5221500 F9\n" + checkedLines({"key 5221600 F1"})).size());
}

TEST(JournalFile, AfterAFailedWriteTheKeptBackLinesFollowInOrderWithNoGap) {
    TempFolder folder;
    const std::string path = folder / "short.tvj";
    JournalFile file(openForAppend(path), path);
    ASSERT_TRUE(file.append(numberedLine(1)));
    {
        FileSizeLimit limit(readFile(path).size() + 5);  // room for part of the next line
        EXPECT_FALSE(file.append(numberedLine(2)));
        EXPECT_FALSE(file.append(numberedLine(3)));
        EXPECT_TRUE(file.failed());
        EXPECT_EQ(readFile(path), numberedLine(1) + "\n" + numberedLine(2).substr(0, 5));
        limit.lift();
        EXPECT_TRUE(file.append(numberedLine(4)));  // the disk has room again
    }
    EXPECT_FALSE(file.failed());
    EXPECT_TRUE(file.takeProblem());  // the failure is still told, once
    EXPECT_EQ(readFile(path), numberedLines(4));
}

TEST(JournalFile, WhatWasKeptBackIsTriedOnceMoreWhenTheJournalIsClosed) {
    TempFolder folder;
    const std::string path = folder / "closed.tvj";
    {
        // Declared before the limit and so destroyed after it: the journal closes when the size
        // limit is already gone.
        JournalFile file(openForAppend(path), path);
        ASSERT_TRUE(file.append(numberedLine(1)));
        FileSizeLimit limit(readFile(path).size());
        EXPECT_FALSE(file.append(numberedLine(2)));
        EXPECT_FALSE(file.appendEvent(JournalEvent::of(EventKind::End)));
        limit.lift();  // room again, and no line after it: only the close can write them
    }
    EXPECT_EQ(readFile(path), numberedLines(2) + checkedLines({"end"}));
}

TEST(JournalFile, PastTheBacklogLimitLinesAreDroppedAndTheFileStaysWhole) {
    TempFolder folder;
    const std::string path = folder / "dropped.tvj";
    JournalFile file(openForAppend(path), path);
    ASSERT_TRUE(file.append(numberedLine(1)));
    // 5 + 995 = 1000 bytes, or 1001 with the line end, which is why the loop counts line.size() +
    // 1.
    const std::string line = "note " + std::string(995, 'k');
    std::string expected = numberedLine(1) + "\n";
    {
        FileSizeLimit limit(readFile(path).size());
        while (file.keptBack() + line.size() + 1 <= JournalFile::kLongestBacklog) {
            ASSERT_FALSE(file.append(line));
            expected += line + "\n";
        }
        EXPECT_FALSE(file.append(line));  // over the limit: dropped from here on
        EXPECT_EQ(readFile(path), numberedLine(1) + "\n");
        limit.lift();
        EXPECT_FALSE(file.append(numberedLine(3)));  // dropped, but what was kept back goes in
    }
    // Lines were lost for good, so the journal stays failed although nothing waits any more.
    EXPECT_TRUE(file.failed());
    EXPECT_EQ(file.keptBack(), 0u);
    EXPECT_TRUE(readFile(path) == expected);  // (too long to print)
}

TEST(JournalFile, KeyReadingsNeverGoBackAndUnwritableEventsAreRefused) {
    TempFolder folder;
    const std::string path = folder / "events.tvj";
    const std::string older = folder / "older.tvj";
    {
        JournalFile file(openForAppend(path), path, 5221400_h);
        // A journal of the version before checksums carries on as it was written.
        JournalFile carriedOn(openForAppend(older), older, 5221400_h, {}, 1);
        // A reading before the start is raised to the start: 5221300 is written as 5221400.
        EXPECT_TRUE(carriedOn.appendEvent(JournalEvent::keyAt(5221300_h, keys::F(9))));
        EXPECT_TRUE(carriedOn.appendEvent(JournalEvent::of(EventKind::End)));
        EXPECT_TRUE(
            file.appendEvent(JournalEvent::keyAt(5221300_h, keys::F(9))));  // before the start
        EXPECT_TRUE(file.appendEvent(JournalEvent::keyAt(5221500_h, keys::F(1))));
        EXPECT_TRUE(
            file.appendEvent(JournalEvent::keyAt(5221450_h, keys::F(2))));  // the clock went back
        // An empty key has no spelling, and a line break would turn one record into two. A refused
        // event writes nothing and does not move lastReading, which stays at 5221500 instead of
        // 5221600; later events still go in.
        EXPECT_FALSE(file.appendEvent(JournalEvent::keyAt(5221600_h, "")));
        EXPECT_FALSE(file.appendEvent(JournalEvent::of(EventKind::Note, "two\nlines")));
        EXPECT_FALSE(file.append("two\nlines"));
        EXPECT_TRUE(file.appendEvent(JournalEvent::of(EventKind::End)));
        EXPECT_EQ(file.lastReading(), 5221500_h);
    }
    EXPECT_EQ(readFile(path),
              checkedLines({"key 5221400 F9", "key 5221500 F1", "key 5221500 F2", "end"}));
    EXPECT_EQ(readFile(older), "key 5221400 F9\nend\n");
}

}  // namespace
}  // namespace tvx::test
