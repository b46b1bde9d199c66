#include "store/journal_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "store/journal_fixtures.h"
#include "store/journal_recorder.h"
#include "support/hundredths.h"

namespace tvx::test {
namespace {

namespace fs = std::filesystem;

int modeOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return static_cast<int>(st.st_mode & 07777);
}

std::vector<std::string> idsOf(const std::vector<SessionInfo>& sessions) {
    std::vector<std::string> ids;
    for (const auto& s : sessions) ids.push_back(s.id);
    return ids;
}

struct JournalStoreTest : testing::Test {
    TempFolder temp;
    std::string folder = temp / "state/torvanex";
    JournalStore store{folder};

    // A session started at `start` and left as a crash leaves it: unlocked, unfinished.
    std::string crashed(Hundredths start, const std::vector<JournalEvent>& events = {}) {
        auto opened = store.create(raceHeader(start));
        EXPECT_TRUE(opened) << opened.error().text();
        for (const auto& e : events) EXPECT_TRUE(opened->file->appendEvent(e));
        return opened->file->path();
    }
};

TEST(StateFolder, FromTheEnvironment) {
    const struct {
        const char *xdg, *home;
        std::string path;
    } cases[] = {
        {"/xdg", "/home/op", "/xdg/torvanex"},
        {"relative/xdg", "/home/op", "/home/op/.local/state/torvanex"},
        {"", "/home/op", "/home/op/.local/state/torvanex"},
        {nullptr, "/home/op", "/home/op/.local/state/torvanex"},
        {"/xdg", nullptr, "/xdg/torvanex"},
        {nullptr, nullptr, ""},
        {nullptr, "", ""},
        {"xdg", "home", ""},
    };
    for (const auto& c : cases) {
        StateFolder f = stateFolderFor(c.xdg, c.home);
        EXPECT_EQ(f.path, c.path);
        EXPECT_EQ(!f.problem, !c.path.empty());
    }
}

TEST(SessionIdFor, TheStartDateAndTimeCountedFromTheOrigin) {
    const struct {
        CalendarDate origin;
        Hundredths reading;
        std::string id;
    } cases[] = {
        {{2026, 12, 23}, 5221599_h, "2026-12-23_14-30-15"},  // hundredths are cut, not rounded
        {{2026, 12, 23}, 0_h, "2026-12-23_00-00-00"},
        {{2026, 12, 23}, 2 * kHundredthsPerDay + 100_h, "2026-12-25_00-00-01"},
        {{2026, 12, 31}, kHundredthsPerDay + 5999_h, "2027-01-01_00-00-59"},
        {{2024, 2, 28}, kHundredthsPerDay + 8639999_h, "2024-02-29_23-59-59"},
    };
    for (const auto& c : cases) EXPECT_EQ(sessionIdFor(c.origin, c.reading), c.id);
}

TEST_F(JournalStoreTest, TheFolderAndItsMissingParentsAre0700AndJournals0600) {
    ASSERT_EQ(store.problem(), std::nullopt);
    EXPECT_EQ(modeOf(temp / "state"), 0700);
    EXPECT_EQ(modeOf(folder), 0700);
    mode_t previous = ::umask(0277);  // a umask that takes the owner's own bits changes nothing
    JournalStore strict(temp / "other/torvanex");
    auto opened = store.create(raceHeader());
    ::umask(previous);
    EXPECT_EQ(strict.problem(), std::nullopt);
    EXPECT_EQ(modeOf(temp / "other"), 0700);
    EXPECT_EQ(modeOf(temp / "other/torvanex"), 0700);
    ASSERT_TRUE(opened) << opened.error().text();
    EXPECT_EQ(modeOf(opened->file->path()), 0600);
    EXPECT_EQ(opened->file->path(), folder + "/2026-12-23_14-30-14.tvj");
    EXPECT_EQ(readFile(opened->file->path()), formatHeader(raceHeader()));
    // The journal and the folder of finished ones (0700 too), no probe left.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string>{"2026-12-23_14-30-14.tvj", "finished"}));
    EXPECT_EQ(modeOf(folder + "/finished"), 0700);
}

TEST_F(JournalStoreTest, SessionsOfTheSameSecondAreNumberedAndListedNewestFirst) {
    std::vector<std::unique_ptr<JournalFile>> held;
    for (int n = 0; n < 11; ++n)
        held.push_back(std::move(store.create(raceHeader(5221400_h))->file));
    held.push_back(std::move(store.create(raceHeader(5221300_h))->file));
    held.push_back(
        std::move(store.create(raceHeader(kHundredthsPerDay + 100_h))->file));  // the next day
    EXPECT_EQ(held[0]->path(), folder + "/2026-12-23_14-30-14.tvj");
    EXPECT_EQ(held[1]->path(), folder + "/2026-12-23_14-30-14-2.tvj");
    EXPECT_EQ(held[10]->path(), folder + "/2026-12-23_14-30-14-11.tvj");
    std::vector<std::string> expected = {"2026-12-24_00-00-01"};
    for (int n = 11; n >= 2; --n) expected.push_back("2026-12-23_14-30-14-" + std::to_string(n));
    expected.push_back("2026-12-23_14-30-14");
    expected.push_back("2026-12-23_14-30-13");
    auto sessions = store.list();
    EXPECT_EQ(idsOf(sessions), expected);
    EXPECT_EQ(sessions[0].date.day, 24);
    EXPECT_EQ(sessions[0].second, 1);
    EXPECT_EQ(sessions.back().minute, 30);
    EXPECT_EQ(sessions.back().format, "race");
}

TEST_F(JournalStoreTest, AJournalHeldByARunningInstanceIsNeverOffered) {
    auto running = store.create(raceHeader(5221400_h));
    ASSERT_TRUE(running->file->appendEvent(JournalEvent::keyAt(5221500_h, keys::F(9))));
    std::string older = crashed(5000000_h);

    JournalStore other(folder);  // a second instance on the same folder
    auto sessions = other.list();
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_TRUE(sessions[0].locked);
    EXPECT_FALSE(sessions[0].bad);
    EXPECT_EQ(sessions[0].keyCount, 1u);
    EXPECT_FALSE(sessions[1].locked);
    EXPECT_EQ(other.recoveryCandidate()->path, older);  // the older crashed one instead
    EXPECT_EQ(other.reopen(running->file->path()).error().fault, Fault::InUse);
    EXPECT_TRUE(other.setAside(running->file->path()).is(Fault::InUse));

    std::string path = running->file->path();
    running->file.reset();  // the instance ends
    EXPECT_EQ(other.recoveryCandidate()->path, path);
}

TEST_F(JournalStoreTest, FinishedSessionsAreNeverOffered) {
    for (EventKind finish : {EventKind::End, EventKind::Closed, EventKind::Next}) {
        TempFolder another;
        JournalStore s(another / "j");
        auto opened = s.create(raceHeader());
        ASSERT_TRUE(opened->file->appendEvent(JournalEvent::keyAt(5221500_h, keys::F(9))));
        // A next session that was made: its journal is there.
        ASSERT_TRUE(s.create(raceHeader(5400000_h)));
        ASSERT_TRUE(opened->file->appendEvent(
            JournalEvent::of(finish, finish == EventKind::Next ? "2026-12-23_15-00-00" : "")));
        opened->file.reset();
        EXPECT_TRUE(s.list().at(1).finished);
        EXPECT_EQ(s.recoveryCandidate()->id, "2026-12-23_15-00-00");
        EXPECT_EQ(s.reopen(s.list()[1].path).error().fault, Fault::Finished);
    }
}

TEST_F(JournalStoreTest, AFinishedJournalMovesIntoTheFinishedFolderAndKeepsItsName) {
    auto opened = store.create(raceHeader());
    ASSERT_TRUE(opened);
    JournalFile& file = *opened->file;
    ASSERT_TRUE(file.appendEvent(JournalEvent::of(EventKind::End)));
    ASSERT_TRUE(store.retire(file));
    EXPECT_EQ(file.path(), folder + "/finished/2026-12-23_14-30-14.tvj");
    EXPECT_TRUE(fs::exists(file.path()));
    // Start-up does not see it; the listing and the session commands do.
    EXPECT_TRUE(store.list(false).empty());
    ASSERT_EQ(store.list().size(), 1u);
    EXPECT_EQ(store.pathOfId("2026-12-23_14-30-14"), file.path());
    EXPECT_EQ(store.reopen(file.path()).error().fault, Fault::Finished);
    // The name stays its own: a session of the same second is the second one of it.
    auto next = store.create(raceHeader());
    ASSERT_TRUE(next);
    EXPECT_EQ(next->file->path(), folder + "/2026-12-23_14-30-14-2.tvj");
}

TEST_F(JournalStoreTest, DecliningClosesTheSessionAndKeepsIt) {
    std::string path = crashed(5221400_h, {JournalEvent::keyAt(5221500_h, keys::F(9))});
    ASSERT_EQ(store.recoveryCandidate()->path, path);
    {
        Result<JournalStore::Opened> taken = store.reopen(path);
        ASSERT_TRUE(taken) << taken.error().text();
        JournalRecorder::closeDeclined(store, *taken->file, *taken->journal, SessionState{});
        path = taken->file->path();
    }
    EXPECT_FALSE(store.recoveryCandidate());
    EXPECT_EQ(store.reopen(path).error().fault, Fault::Finished);  // nothing more to close
    Result<ParsedJournal> read = store.load(path);
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->finished);
    EXPECT_EQ(read->events.back().kind, EventKind::Closed);
    EXPECT_EQ(read->events.size(), 2u);
}

TEST_F(JournalStoreTest, AnUnreadableJournalIsListedBadAndSetAsideUntouched) {
    std::string good = crashed(5000000_h);
    const std::string garbage = "torvanex-journal 9\nfrom the future\n";
    const std::string name = "2026-12-23_15-00-00.tvj";
    writeFile(folder + "/" + name, garbage);

    auto sessions = store.list();
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_TRUE(sessions[0].bad);
    EXPECT_NE(sessions[0].problem->text().find("newer version"), std::string::npos);
    EXPECT_EQ(store.recoveryCandidate()->path, good);  // the bad one is passed over

    EXPECT_TRUE(store.setAside(sessions[0].path));
    EXPECT_EQ(readFile(folder + "/" + name + ".bad"), garbage);
    EXPECT_EQ(idsOf(store.list()), std::vector<std::string>{"2026-12-23_13-53-20"});

    writeFile(folder + "/" + name, "second\n");  // the same name goes bad again
    EXPECT_TRUE(store.setAside(folder + "/" + name));
    EXPECT_EQ(readFile(folder + "/" + name + ".2.bad"), "second\n");
    EXPECT_EQ(readFile(folder + "/" + name + ".bad"), garbage);
}

TEST_F(JournalStoreTest, AnOversizedJournalIsBadWithoutBeingRead) {
    std::string path = folder + "/2026-12-23_15-00-00.tvj";
    writeFile(path, formatHeader(raceHeader()));
    fs::resize_file(path, kLongestJournal + 1);  // sparse: cheap
    auto sessions = store.list();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_TRUE(sessions[0].bad);
    EXPECT_EQ(sessions[0].problem->fault, Fault::TooLarge);
}

TEST_F(JournalStoreTest, CarryingOnCutsATornTailAndKeepsReadingsGoingForward) {
    std::string path = crashed(5221400_h, {JournalEvent::keyAt(5221500_h, keys::F(9)),
                                           JournalEvent::keyAt(5227000_h, keys::F(1))});
    std::string content = readFile(path);
    writeFile(path, content + "key 52280");  // the power went in the middle of a line

    auto opened = store.reopen(path);
    ASSERT_TRUE(opened) << opened.error().text();
    ASSERT_TRUE(opened->journal);
    EXPECT_TRUE(opened->journal->tornTail);
    EXPECT_EQ(opened->journal->events.size(), 2u);
    EXPECT_EQ(opened->file->lastReading(), 5227000_h);
    EXPECT_EQ(opened->keptAs, "");  // a torn tail is no damage: nothing kept beside it
    ASSERT_TRUE(opened->file->appendEvent(JournalEvent::of(EventKind::Resume)));
    ASSERT_TRUE(opened->file->appendEvent(
        JournalEvent::keyAt(5226000_h, keys::F(7))));  // an earlier reading
    std::string after = readFile(path);
    EXPECT_EQ(after, content + checkedLines({"resume", "key 5227000 F7"}));
    EXPECT_FALSE(store.recoveryCandidate());  // held now
    opened->file.reset();
    Result<ParsedJournal> read = store.load(path);
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(read->events.size(), 4u);
}

TEST_F(JournalStoreTest, NothingOutsideTheFolderIsTouched) {
    TempFolder elsewhere;
    const std::string name = "2026-12-23_15-00-00.tvj";
    const std::string outside = elsewhere / name;
    const std::string garbage = "not a journal\n";
    writeFile(outside, garbage);
    fs::create_symlink(outside, folder + "/" + name);                        // a link in the folder
    fs::create_symlink(elsewhere.dir, folder + "/2026-12-23_16-00-00.tvj");  // a link to a folder
    fs::create_directory(folder + "/2026-12-23_17-00-00.tvj");               // a folder so named
    writeFile(folder + "/notes.txt", garbage);                               // another name

    // Listed with their reasons, never offered.
    std::vector<std::optional<Fault>> faults;
    for (const SessionInfo& s : store.list()) {
        EXPECT_TRUE(s.unusable) << s.id;
        faults.push_back(s.problem ? std::optional(s.problem->fault) : std::nullopt);
    }
    EXPECT_EQ(faults, (std::vector<std::optional<Fault>>{Fault::IsFolder, Fault::IsSymlink,
                                                         Fault::IsSymlink}));
    EXPECT_FALSE(store.recoveryCandidate());
    for (const std::string& path : {outside, folder + "/" + name, folder + "/../torvanex/" + name,
                                    folder + "/notes.txt", folder + "/2026-12-23_17-00-00.tvj"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(store.setAside(path));
        EXPECT_FALSE(store.reopen(path));
        EXPECT_FALSE(store.load(path));
    }
    EXPECT_EQ(readFile(outside), garbage);
    EXPECT_EQ(fs::directory_iterator(elsewhere.dir)->path().filename(), name);

    // A path into another folder names nothing here, even when a journal here has its name.
    std::string mine = crashed(5000000_h);
    std::string theirs = elsewhere / fs::path(mine).filename().string();
    EXPECT_FALSE(store.reopen(theirs));
    EXPECT_FALSE(store.setAside(theirs));
    EXPECT_FALSE(store.load(theirs));
    EXPECT_FALSE(store.load(mine)->finished);
    EXPECT_TRUE(fs::is_symlink(folder + "/" + name));
    EXPECT_EQ(readFile(folder + "/notes.txt"), garbage);
}

// The folders whose syncs the store asks for, by their inode, while it lives.
struct WatchedSyncs {
    std::vector<ino_t> synced;
    std::function<int(int)> saved = storeSeams().syncFolder;
    WatchedSyncs() {
        storeSeams().syncFolder = [this](int fd) {
            struct stat st {};
            ::fstat(fd, &st);
            synced.push_back(st.st_ino);
            return 0;
        };
    }
    ~WatchedSyncs() { storeSeams().syncFolder = saved; }
    static ino_t inodeOf(const std::string& path) {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return st.st_ino;
    }
    bool has(const std::string& folder) const {
        return std::ranges::count(synced, inodeOf(folder)) > 0;
    }
};

TEST(JournalStoreSyncs, EveryNewNameIsMadeLastingBySyncingItsFolder) {
    TempFolder temp;
    WatchedSyncs watch;
    JournalStore store(temp / "state/torvanex");
    // Each folder made: its parent, which holds the new name.
    EXPECT_TRUE(watch.has(temp.dir.string()));
    EXPECT_TRUE(watch.has(temp / "state"));
    watch.synced.clear();
    auto opened = store.create(raceHeader());
    ASSERT_TRUE(opened);
    const ino_t folder = WatchedSyncs::inodeOf(temp / "state/torvanex");
    const ino_t finished = WatchedSyncs::inodeOf(temp / "state/torvanex/finished");
    EXPECT_EQ(watch.synced, std::vector{folder});
    // A journal moved into the finished folder: the name it left and the name it took.
    const struct {
        const char* name;
        std::function<Status(JournalFile&)> retire;
    } moves[] = {
        {"a finished journal of this run", [&](JournalFile& f) { return store.retire(f); }},
        {"an older one, moved with others",
         [&](JournalFile& f) {
             Status moved = store.retire(f.path(), false);
             if (moved) store.syncFolders();
             return moved;
         }},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.name);
        auto made = store.create(raceHeader());
        ASSERT_TRUE(made);
        watch.synced.clear();
        ASSERT_TRUE(m.retire(*made->file));
        EXPECT_EQ(std::ranges::count(watch.synced, folder), 1) << m.name;
        EXPECT_EQ(std::ranges::count(watch.synced, finished), 1) << m.name;
    }
}

TEST(JournalStoreProblems, AFolderThatCannotBeMadeOrWrittenIsOneLine) {
    TempFolder temp;
    writeFile(temp / "file", "x");
    const std::string cases[] = {
        temp / "file/torvanex",  // the parent is a file: not even root can make it
        temp / "file/deeper/torvanex",
        temp / "file",  // the folder itself is a file
    };
    for (const std::string& folder : cases) {
        JournalStore store(folder);
        ASSERT_TRUE(store.problem()) << folder;
        EXPECT_EQ(store.problem()->text().find('\n'), std::string::npos);
        auto opened = store.create(raceHeader());
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error(), *store.problem());
        EXPECT_TRUE(store.list().empty());
        EXPECT_FALSE(store.recoveryCandidate());
    }
    EXPECT_EQ(readFile(temp / "file"), "x");
}

TEST(JournalStoreProblems, AReadOnlyFolderForAnOrdinaryUser) {
    if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not stop root";
    TempFolder temp;
    fs::create_directory(temp / "torvanex");
    fs::permissions(temp / "torvanex", fs::perms::owner_read | fs::perms::owner_exec);
    JournalStore store(temp / "torvanex");
    ASSERT_TRUE(store.problem());
    EXPECT_EQ(store.problem()->fault, Fault::CannotWriteFolder);
}

}  // namespace
}  // namespace tvx::test
