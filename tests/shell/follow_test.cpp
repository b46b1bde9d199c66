// --follow against the whole program: the operator's run journals a race (with a save that
// fails at the menu) and then a practice session into a state folder; the follower is given
// those journals line by line, as the operator's program wrote them, on a terminal of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "replay/journal_watch.h"
#include "shell/follow_command.h"
#include "shell/program.h"
#include "shell/recovery.h"
#include "store/journal_fixtures.h"
#include "support/scenario.h"

namespace tvx::test {
namespace {

namespace fs = std::filesystem;

// The keys at which the two screens are compared: as they stand when the key comes, the
// first time it comes. The blank answers the failed save's message; Escape asks for the quit
// at the end of practice; F6 comes after a lap of practice was split on the correction menu.
const KeyText kCheckpoints[] = {" ", ESC, F6};

// The operator's terminal: the scripted one, keeping the page shown at each checkpoint.
struct Recording : Terminal {
    explicit Recording(Terminal& scripted) : inner(scripted) {}
    Hundredths clock() override { return inner.clock(); }
    CalendarDate startDate() override { return inner.startDate(); }
    std::optional<KeyText> waitKey(Hundredths until) override {
        auto key = inner.waitKey(until);
        for (std::size_t i = 0; i < std::size(kCheckpoints); ++i)
            if (key == kCheckpoints[i] && !at[i]) at[i] = shown;
        return key;
    }
    void show(const Page& page) override { shown = page; }
    Terminal& inner;
    Page shown;
    std::optional<Page> at[std::size(kCheckpoints)];
};

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

// The follower's terminal. Each blocking wait appends the next line the operator's program
// wrote to its journal, as that program would (the clock moves to a key's reading); once
// every line is in, a key the follower must ignore, then q.
struct Growing : Terminal {
    struct Line {
        std::string path, text;
        bool begins = false;        // text is the header of a new journal
        std::function<void()> act;  // in place of a line: what the operator's side does
    };
    std::vector<Line> lines;
    std::size_t next = 0;
    std::size_t checkpointLine[std::size(kCheckpoints)] = {};  // the lines of those keys
    Hundredths now;
    int keysGiven = 0;
    Page shown;
    std::optional<Page> at[std::size(kCheckpoints)], last;
    std::vector<int> locks;

    explicit Growing(Hundredths start) : now(start) {}
    void line(const std::string& path, const std::string& text) {
        lines.push_back({path, text, false, {}});
    }
    void header(const std::string& path, const std::string& text) {
        lines.push_back({path, text, true, {}});
    }
    void then(std::function<void()> act) { lines.push_back({{}, {}, false, std::move(act)}); }
    ~Growing() override {
        for (int fd : locks) ::close(fd);
    }
    void append(const std::string& path, const std::string& bytes) {
        int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }
    // A journal begun with its header and held as a running instance holds it.
    void begin(const std::string& path, const std::string& header) {
        append(path, header);
        int fd = ::open(path.c_str(), O_RDONLY);
        ::flock(fd, LOCK_EX);
        locks.push_back(fd);
    }
    Hundredths clock() override { return now; }
    CalendarDate startDate() override { return {2026, 12, 23}; }
    void show(const Page& page) override { shown = page; }
    std::optional<KeyText> waitKey(Hundredths until) override {
        if (until <= now) return std::nullopt;
        if (next < lines.size()) {
            for (std::size_t i = 0; i < std::size(kCheckpoints); ++i)
                if (next == checkpointLine[i]) at[i] = shown;
            const Line& l = lines[next++];
            if (l.act) {
                l.act();
                return std::nullopt;
            }
            if (l.begins) {
                begin(l.path, l.text);
                return std::nullopt;
            }
            append(l.path, l.text + "\n");
            if (l.text.starts_with("key "))
                now = std::max(now, Hundredths{std::stoll(l.text.substr(4))});
            return std::nullopt;
        }
        if (keysGiven++ == 0) return F1;  // the operator's key: nothing on the follower
        last = shown;
        return "q";
    }
};

TEST(Follow, TheFollowerShowsTheOperatorsScreenAndFollowsOnIntoTheNextSession) {
    // The operator: a race, a save into a folder that is not there, then practice.
    Scenario s{secs(49990)};
    Recording shown{s.term};
    Console con{shown};
    SessionState state;
    Context ctx{state, con};
    TempFolder operatorState;
    const StateFolder operatorFolder{operatorState / "torvanex", std::nullopt};
    s.answer("i");
    s.at(secs(50000)).press('1').at(secs(50000.5)).press(F9).at(secs(50001.07)).press(F5);
    Hundredths t = secs(50001.07);
    for (int lap = 1; lap <= 2; ++lap) {
        t += Hundredths{6137 + 11 * lap};
        s.at(t).press(F1).at(t + 153_h).press(F2).at(t + 287_h).press(F3);
    }
    s.at(t + 400_h).press(F10).at(t + 410_h).press('8').answer("missing/race.txt");
    s.at(t + 500_h).press(' ').press('2').press('1').answer("Blue 12").press('9');
    s.at(t + 600_h).press(F9);
    // Three laps of a minute, then one of three minutes split with S into the three it holds.
    for (Hundredths mark : {6600_h, 12600_h, 18600_h, 24600_h, 42600_h}) s.at(t + mark).press(F1);
    s.at(t + 42700_h).press(F8).at(t + 42750_h).press('S').at(t + 42800_h).press('1');
    s.at(t + 43000_h).press(F6);
    s.at(t + 43500_h).press(F10).at(t + 43600_h).press(ESC).answer("y");
    s.run([&](Context&) { runJournaledProgram(ctx, programActions(), operatorFolder, nullptr); });
    ASSERT_TRUE(shown.at[0] && shown.at[1]);
    EXPECT_NE(shown.at[0]->rowText(11).find("Not saved"), std::string::npos)
        << shown.at[0]->rowText(11);
    EXPECT_EQ(shown.at[1]->rowText(13).substr(0, 21), "  PRESS KEY TO SELECT");

    // Both journals are finished: they have moved into the folder of finished journals.
    const std::string finished = operatorFolder.path + "/finished";
    std::vector<std::string> ids;
    for (const auto& e : fs::directory_iterator(finished)) ids.push_back(e.path().stem().string());
    std::sort(ids.begin(), ids.end());
    ASSERT_EQ(ids.size(), 2u);
    const std::string race = readFile(finished + "/" + ids[0] + ".tvj");
    const std::string practice = readFile(finished + "/" + ids[1] + ".tvj");
    ASSERT_NE(race.find("save failed"), std::string::npos) << race;
    ASSERT_NE(race.find("next " + ids[1]), std::string::npos) << race;

    // The follower, waiting before the race's journal has more than its header.
    TempFolder followerState;
    const StateFolder folder{followerState / "torvanex", std::nullopt};
    fs::create_directory(folder.path);
    Growing host{secs(50000)};
    const std::string racePath = folder.path + "/" + ids[0] + ".tvj";
    const std::string practicePath = folder.path + "/" + ids[1] + ".tvj";
    const std::size_t raceHeader = formatHeader(parseJournal(race).journal->header).size();
    const std::size_t practiceHeader = formatHeader(parseJournal(practice).journal->header).size();
    host.begin(racePath, race.substr(0, raceHeader));
    auto add = [&](const std::string& path, const std::string& line) {
        for (std::size_t i = 0; i < std::size(kCheckpoints); ++i) {
            const std::string key = " " + *encodeKey(kCheckpoints[i]);
            const std::string_view text = checkedText(line).value_or(line);
            if (!host.checkpointLine[i] && text.starts_with("key ") && text.ends_with(key))
                host.checkpointLine[i] = host.lines.size();
        }
        host.line(path, line);
    };
    for (const std::string& line : linesOf(race.substr(raceHeader))) {
        // The next session's journal is made before the line that names it.
        if (line.starts_with("next "))
            host.header(practicePath, practice.substr(0, practiceHeader));
        add(racePath, line);
    }
    for (const std::string& line : linesOf(practice.substr(practiceHeader)))
        add(practicePath, line);

    EXPECT_EQ(runFollow(
                  host, [](int) {}, folder, std::nullopt),
              0);
    for (std::size_t i = 0; i < std::size(kCheckpoints); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(host.at[i]);
        if (kCheckpoints[i] == F6) {
            // On the timing screen the operator's clock runs on while the follower's stands at
            // the last key: the laps are compared.
            for (int row = 5; row <= 8; ++row)
                EXPECT_EQ(host.at[i]->rowText(row), shown.at[i]->rowText(row)) << "row " << row;
            EXPECT_EQ(shown.at[i]->rowText(8).substr(0, 13), "  4   1:00.0*");
            continue;
        }
        for (int row = 1; row <= kRows; ++row)
            EXPECT_EQ(host.at[i]->rowText(row), shown.at[i]->rowText(row)) << "row " << row;
        EXPECT_EQ(*host.at[i], *shown.at[i]);  // the attributes and the cursor too
    }
    // The quit ends the journal: the follower waits for the next session, and q leaves.
    ASSERT_TRUE(host.last);
    EXPECT_EQ(host.last->rowText(10).substr(0, 58),
              "  No session is being timed now: waiting for one to start.");
    // It wrote nothing: the journals are as the operator's program wrote them.
    EXPECT_EQ(readFile(racePath), race);
    EXPECT_EQ(readFile(practicePath), practice);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 2);
}

TEST(Follow, ASessionNamedIsFoundAmongTheFinishedOnesOrRefusedWithItsReason) {
    TempFolder state;
    const StateFolder folder{state / "torvanex", std::nullopt};
    fs::create_directories(folder.path + "/finished");
    const std::string timed = "2026-12-23_10-00-00", finished = "2026-12-22_10-00-00";
    writeFile(folder.path + "/" + timed + ".tvj", fixtureText("journal/race.tvj"));
    writeFile(folder.path + "/finished/" + finished + ".tvj", fixtureText("journal/race.tvj"));
    EXPECT_FALSE(followRefusal(folder, timed));
    EXPECT_FALSE(followRefusal(folder, finished));
    EXPECT_FALSE(followRefusal(folder, std::nullopt));
    const std::optional<CommandLine> missing = followRefusal(folder, "2026-12-21_10-00-00");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->exitStatus, 1);
    EXPECT_EQ(missing->text.substr(0, 40), "torvanex: no session 2026-12-21_10-00-00");
    const std::optional<CommandLine> notAnId = followRefusal(folder, "../x");
    ASSERT_TRUE(notAnId);
    EXPECT_NE(notAnId->text.find("is not a session identifier"), std::string::npos);
}

TEST(Follow, ALostRunIsSaidAndTheSessionIsFollowedAgainOnceItIsBroughtBack) {
    TempFolder state;
    const StateFolder folder{state / "torvanex", std::nullopt};
    fs::create_directory(folder.path);
    const std::string path = folder.path + "/2026-12-23_13-53-30.tvj";
    const std::string journal = fixtureText("journal/race.tvj");
    const std::size_t header = formatHeader(parseJournal(journal).journal->header).size();
    const std::size_t lost = journal.find("key 5019584 F1");  // after two rounds

    Growing host{secs(50000)};
    host.begin(path, journal.substr(0, header));
    for (const std::string& line : linesOf(journal.substr(header, lost - header)))
        host.line(path, line);
    std::vector<Page> seen;
    auto look = [&] { host.then([&] { seen.push_back(host.shown); }); };
    look();  // the race screen
    // The run is lost: its lock goes with it, and its file is closed.
    host.then([&] {
        ::close(host.locks.back());
        host.locks.pop_back();
        host.append(path, "");
    });
    look();
    // A later run holds it again, and brings it back.
    host.then([&] {
        int fd = ::open(path.c_str(), O_RDONLY);
        ::flock(fd, LOCK_EX);
        host.locks.push_back(fd);
    });
    host.line(path, "resume");
    look();
    EXPECT_EQ(runFollow(
                  host, [](int) {}, folder, std::nullopt),
              0);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].rowText(4).substr(0, 9), " LAP  LEA");
    EXPECT_EQ(seen[0].rowText(6).substr(0, 12), "  2   1:01.5");
    EXPECT_EQ(seen[1].rowText(10).substr(0, 55),
              "  The run timing the session 2026-12-23_13-53-30 has en");
    // As the run that brought it back shows it: the main menu.
    EXPECT_EQ(seen[2].rowText(13).substr(0, 21), "  PRESS KEY TO SELECT");
    EXPECT_EQ(readFile(path), journal.substr(0, lost) + "resume\n");
}

}  // namespace
}  // namespace tvx::test
