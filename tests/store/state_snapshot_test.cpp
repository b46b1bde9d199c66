#include "store/state_snapshot.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <limits>
#include <locale>

#include "store/journal_fixtures.h"
#include "store/journal_format.h"
#include "support/hundredths.h"

namespace tvx::test {
namespace {

// A state after a split session and a later race, with awkward values in every field.
SessionState awkwardState() {
    SessionState s;
    s.unitsSign = 1;
    s.raceMinutes = 0.1 + 0.2;  // 0.30000000000000004
    s.raceLength = 1800_h;
    s.trackLength = 1.0 / 3.0;
    s.modeTag = "split";
    s.clockRunning = 1;
    s.carName = {"", "Anna \"A\" B", "back\\slash", "\xc3\x89mile", "", std::string(200, 'x')};
    s.intervalsPerLap = 9;
    s.splitLineCount = {0, 30, 29, 0};
    s.lapStart = {0_h, 5227500_h, 5227600_h, 0_h, 0_h, 0_h};
    s.intervalCount = {0, 9, 8, 0, 0, 0};
    s.maxLapsPractice = 1440;
    s.maxLapsSplit = 30;
    s.greenFlagTime = 5221400_h;
    s.raceEndTime = 5221400_h + 1800_h;
    // Fields a session start sets or that only time redraws: not part of the snapshot.
    s.lapCount[1] = 7;
    s.lastCarTick[2] = 99_h;
    return s;
}

Result<StateSnapshot> readLines(const std::vector<std::string>& lines) {
    std::vector<std::string_view> views(lines.begin(), lines.end());
    return readSnapshotLines(views);
}

TEST(StateSnapshot, RoundTripsEveryFieldExactly) {
    for (double minutes : {45.0, 7.5, 0.1 + 0.2, -0.0, 1e-300, 3.4e38, -123456.789}) {
        SessionState s = awkwardState();
        s.raceMinutes = minutes;
        StateSnapshot snap = snapshotOf(s);
        Result<StateSnapshot> read = readLines(snapshotLines(snap));
        ASSERT_TRUE(read) << read.error().text();
        EXPECT_EQ(*read, snap);
        EXPECT_EQ(std::signbit(read->raceMinutes), std::signbit(minutes));

        SessionState restored;
        ASSERT_TRUE(restoreSnapshot(*read, restored));
        EXPECT_EQ(snapshotOf(restored), snap);
        EXPECT_EQ(restored.carName, s.carName);
        EXPECT_EQ(restored.lapCount[1], 0);  // left to the session start
        EXPECT_EQ(restored.lastCarTick[2], 0_h);
    }
}

// The fields of an aggregate: the most initializers it takes (a base counts as one).
struct AnyValue {
    template <typename T>
    operator T() const;  // NOLINT(google-explicit-constructor): only named, never called
};
template <typename T, typename... Taken>
constexpr std::size_t fieldCount() {
    if constexpr (requires { T{Taken{}..., AnyValue{}}; }) {
        return fieldCount<T, Taken..., AnyValue>();
    } else {
        return sizeof...(Taken);
    }
}

TEST(StateSnapshot, EveryFieldOfTheStateIsKeptOrSaidWhyNot) {
    // Each kept field has its line in the journal's header.
    EXPECT_EQ(fieldCount<KeptFields>(), keptFieldNames().size());
    // A new field of SessionState fails here until it is kept (made a KeptFields one) or
    // listed here with the reason a replay does not need it restored.
    const struct {
        const char* field;
        const char* why;
    } notKept[] = {
        {"quitConfirmed", "the run ends with it"},
        {"lastTickTime", "only times the status refresh"},
        {"firstLapStart", "set by the session start"},
        {"elapsedText", "redrawn by the status refresh"},
        {"exitRequested", "set on entering a timing screen"},
        {"sessionFormat", "set by the session start"},
        {"lapCount", "set by the session start"},
        {"timerStart", "set by the session start"},
        {"crossTime", "set by the session start"},
        {"lastTime", "set by the session start"},
        {"lastTimeText", "set by the session start"},
        {"historyLine", "set by the session start"},
        {"nextRow", "set by the session start"},
        {"lastCarTick", "only times the column redraws"},
        {"slotColumn", "the layout's, never changed"},
        {"splitColumn", "the layout's, never changed"},
        {"savedCursorRow", "scratch of one redraw"},
        {"behindWaiting", "set by the session start"},
        {"pitDriverChosen", "typed on the race screen, replayed with its keys"},
        {"timing", "set by the session start, then by the keys replayed"},
        {"record", "the fold of timing"},
    };
    EXPECT_EQ(fieldCount<SessionState>(), 1 + std::size(notKept));
}

TEST(StateSnapshot, NumbersAreWrittenTheSameInACommaLocale) {
    // A locale whose decimal mark is a comma, built into a folder of the test's own.
    TempFolder folder;
    std::string command =
        "localedef -i de_DE -f UTF-8 " + (folder / "de_DE.UTF-8") + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "localedef cannot build de_DE here";
    ::setenv("LOCPATH", folder.dir.c_str(), 1);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        ::unsetenv("LOCPATH");
        GTEST_SKIP() << "the built locale does not load";
    }
    std::locale previous = std::locale::global(std::locale("de_DE.UTF-8"));
    std::string mark = std::localeconv()->decimal_point;

    SessionState s = awkwardState();
    s.trackLength = 0.8;
    s.raceMinutes = 7.5;
    std::vector<std::string> lines = snapshotLines(snapshotOf(s));
    Result<StateSnapshot> read = readLines(lines);

    std::locale::global(previous);
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");

    EXPECT_EQ(mark, ",");  // the locale really was in force
    EXPECT_EQ(lines[1], "race-minutes 7.5");
    EXPECT_EQ(lines[3], "track-length 0.8");
    ASSERT_TRUE(read) << read.error().text();
    EXPECT_EQ(read->trackLength, 0.8);
    EXPECT_EQ(read->raceMinutes, 7.5);
}

TEST(StateSnapshot, AnyBadValueRejectsTheWholeSnapshotAndChangesNothing) {
    using Spoil = std::function<void(StateSnapshot&)>;
    const double inf = std::numeric_limits<double>::infinity();
    const Spoil spoils[] = {
        [](StateSnapshot& p) { p.unitsSign = 2; },
        [](StateSnapshot& p) { p.raceMinutes = std::nan(""); },
        [&](StateSnapshot& p) { p.raceMinutes = -inf; },
        [](StateSnapshot& p) { p.raceMinutes = 1e39; },  // beyond what the questions accept
        [](StateSnapshot& p) { p.raceLength = kLongestSession + 1_h; },
        [&](StateSnapshot& p) { p.trackLength = inf; },
        [](StateSnapshot& p) { p.modeTag = "races"; },
        [](StateSnapshot& p) { p.clockRunning = 2; },
        [](StateSnapshot& p) { p.carName[3] = std::string("a\0b", 3); },
        [](StateSnapshot& p) {
            p.carName[5] = std::string(snapshot_limits::kLongestName + 1, 'n');
        },
        [](StateSnapshot& p) { p.carName[0] = "x"; },
        [](StateSnapshot& p) { p.intervalsPerLap = 1; },
        [](StateSnapshot& p) { p.intervalsPerLap = 10; },
        [](StateSnapshot& p) { p.splitLineCount[2] = -1; },
        [](StateSnapshot& p) { p.splitLineCount[3] = snapshot_limits::kMostRows + 1; },
        [](StateSnapshot& p) { p.lapStart[4] = -1_h; },
        [](StateSnapshot& p) { p.lapStart[1] = snapshot_limits::kLatestReading + 1_h; },
        [](StateSnapshot& p) { p.intervalCount[5] = 10; },
        [](StateSnapshot& p) { p.maxLapsPractice = -1; },
        [](StateSnapshot& p) { p.maxLapsSplit = snapshot_limits::kMostRows + 1; },
        [](StateSnapshot& p) { p.greenFlagTime = -1_h; },
        [](StateSnapshot& p) {
            p.raceEndTime = snapshot_limits::kLatestReading + kLongestSession + 1_h;
        },
    };
    for (std::size_t i = 0; i < std::size(spoils); ++i) {
        SCOPED_TRACE(i);
        StateSnapshot snap = snapshotOf(awkwardState());
        spoils[i](snap);
        SessionState target;
        target.trackLength = 2.5;
        target.carName[1] = "kept";
        const Status restored = restoreSnapshot(snap, target);
        ASSERT_FALSE(restored);
        EXPECT_TRUE(restored.is(Fault::SettingOutOfRange));
        EXPECT_EQ(restored.error().text().find('\n'), std::string::npos);
        EXPECT_EQ(target.trackLength, 2.5);
        EXPECT_EQ(target.carName[1], "kept");
        // Nor do its lines read back, where the value can be written at all.
        if (std::isfinite(snap.raceMinutes) && std::isfinite(snap.trackLength) &&
            snap.carName[0].empty()) {
            EXPECT_FALSE(readLines(snapshotLines(snap)));
        }
    }
}

TEST(StateSnapshot, LinesThatDoNotReadAreRefused) {
    const std::vector<std::string> good = snapshotLines(snapshotOf(awkwardState()));
    auto replaced = [&](std::size_t i, std::string line) {
        std::vector<std::string> lines = good;
        lines[i] = std::move(line);
        return lines;
    };
    std::vector<std::string> withoutOne(good.begin() + 1, good.end());
    std::vector<std::string> twice = good;
    twice.push_back(good[0]);
    const std::vector<std::string> cases[] = {
        withoutOne,
        twice,
        replaced(0, "speed 5"),
        replaced(0, "units"),
        replaced(0, "units 1 1"),
        replaced(0, "units \"1\""),
        replaced(1, "race-minutes 4,5"),
        replaced(1, "race-minutes 0x10"),
        replaced(1, "race-minutes inf"),
        replaced(1, "race-minutes nan"),
        replaced(1, "race-minutes 1e999"),
        replaced(2, "race-seconds 1.5"),
        replaced(4, "mode race"),
        replaced(6, "car-names \"a\" \"b\" \"c\" \"d\""),
        replaced(6, "car-names \"a\" \"b\" \"c\" \"d\" e"),
        replaced(8, "split-lines 1 2 3 4"),
        replaced(9, "lap-start 0 0 0 0 99999999999999999999"),
    };
    for (const auto& lines : cases) {
        EXPECT_FALSE(readLines(lines)) << testing::PrintToString(lines);
    }
}

}  // namespace
}  // namespace tvx::test
