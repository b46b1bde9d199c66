/*
 * Checks that each kart's crossings are computed from a list of events in which corrections are
 * entries like the presses, so nothing is erased. foldTiming goes through the list and gives the
 * crossings; lapsOf groups these into laps with a status, and suspectLaps marks lap times far from
 * the median. While timing, appendPress adds a press to the list and to the live record together,
 * and that record must stay equal to a fresh fold.
 */
#include "session/corrections.h"

#include <gtest/gtest.h>

#include <random>

#include "support/hundredths.h"

namespace tvx {
namespace {

using K = TimingEvent::Kind;

TimingEvent press(int kart, Hundredths at) { return {K::Press, kart, at}; }
// The target counts from 0: after three presses, 2 means the third. A correction carries no
// reading of its own, and kart is given here only for a move, as the kart that gets the crossing.
TimingEvent fix(K kind, int target, int kart = 0) { return {kind, kart, {}, target}; }

// A kart's crossings as (reading, mark) pairs: ' ' pressed, 'm' moved, 'e' estimated,
// 'x' not counting.
std::vector<std::pair<Hundredths, char>> crossingsOf(const TimingRecord& r, int kart) {
    std::vector<std::pair<Hundredths, char>> out;
    for (const Crossing& c : r.karts[kart]) {
        // One mark for each crossing, the strongest first: a crossing that does not count shows x
        // even when it is also estimated or moved.
        out.emplace_back(c.at, c.notCounting ? 'x' : c.estimated ? 'e' : c.moved ? 'm' : ' ');
    }
    return out;
}

TEST(FoldTiming, EachCorrectionGivesTheRecordOfTheRightPresses) {
    using C = std::vector<std::pair<Hundredths, char>>;
    struct Case {
        const char* what;
        std::vector<TimingEvent> events;
        int kart;
        C expected;
        int otherKart = 0;
        C other{};
    };
    // The split case takes the middle of 7000 and 19001, 13000.5, and drops the half. An undone
    // entry can still be brought back after a further press, since a press leaves it waiting, but
    // a new correction clears it: in the last case the redo does not bring back 9000.
    const Case cases[] = {
        {"a double press undone",
         {press(1, 1000_h), press(1, 7000_h), press(1, 7030_h), {K::Undo}},
         1,
         {{1000_h, ' '}, {7000_h, ' '}}},
        {"each undo takes back the one before",
         {press(1, 1000_h), press(1, 7000_h), press(1, 7030_h), {K::Undo}, {K::Undo}},
         1,
         {{1000_h, ' '}}},
        {"an undo of an undo (redo)",
         {press(1, 1000_h), press(1, 7000_h), {K::Undo}, {K::Redo}},
         1,
         {{1000_h, ' '}, {7000_h, ' '}}},
        {"an undo goes past a press made after it, and redo brings it back in place",
         {press(1, 1000_h), press(1, 7000_h), {K::Undo}, press(2, 7100_h), {K::Redo}},
         1,
         {{1000_h, ' '}, {7000_h, ' '}},
         2,
         {{7100_h, ' '}}},
        {"the wrong kart's key: the mark moved",
         {press(2, 1000_h), press(3, 1200_h), press(2, 6000_h), press(2, 6500_h),
          fix(K::Move, 3, 3)},
         3,
         {{1200_h, ' '}, {6500_h, 'm'}},
         2,
         {{1000_h, ' '}, {6000_h, ' '}}},
        {"a missed crossing split halfway",
         {press(1, 1000_h), press(1, 7000_h), press(1, 19001_h), fix(K::Split, 2)},
         1,
         {{1000_h, ' '}, {7000_h, ' '}, {13000_h, 'e'}, {19001_h, ' '}}},
        {"a lap not counting, and counting again",
         {press(1, 1000_h), press(1, 9000_h), fix(K::NotCounting, 1), press(1, 15000_h),
          fix(K::NotCounting, 2), fix(K::NotCounting, 2)},
         1,
         {{1000_h, ' '}, {9000_h, 'x'}, {15000_h, ' '}}},
        {"a correction undone",
         {press(1, 1000_h), press(1, 9000_h), fix(K::NotCounting, 1), {K::Undo}},
         1,
         {{1000_h, ' '}, {9000_h, ' '}}},
        {"a removed short lap",
         {press(1, 1000_h), press(1, 7000_h), press(1, 7020_h), press(1, 13000_h),
          fix(K::Remove, 2)},
         1,
         {{1000_h, ' '}, {7000_h, ' '}, {13000_h, ' '}}},
        {"a correction aimed at a crossing that is gone does nothing",
         {press(1, 1000_h), press(1, 7000_h), {K::Undo}, fix(K::Split, 1)},
         1,
         {{1000_h, ' '}}},
        {"a new correction forgets what was undone",
         {press(1, 1000_h),
          press(1, 7000_h),
          press(1, 9000_h),
          {K::Undo},
          fix(K::NotCounting, 1),
          {K::Redo}},
         1,
         {{1000_h, ' '}, {7000_h, 'x'}}},
    };
    for (const Case& c : cases) {
        const TimingRecord r = foldTiming(c.events);
        EXPECT_EQ(crossingsOf(r, c.kart), c.expected) << c.what;
        if (c.otherKart != 0) {
            EXPECT_EQ(crossingsOf(r, c.otherKart), c.other) << c.what;
        }
    }
}

TEST(FoldTiming, LapsAndTheirStatus) {
    // Three intervals to a lap; the second lap has an estimated point, the third does not count.
    std::vector<TimingEvent> e;
    for (int i = 0; i <= 9; ++i) {
        // Point i lies at 1000 + 2000 * i, so 11000 is left out. Later presses then stand one
        // place earlier in the list: 13000 is entry 5 and 19000 entry 8.
        if (i == 5) continue;  // a point missed
        e.push_back(press(1, Hundredths{1000 + 2000 * i}));
    }
    e.push_back(fix(K::Split, 5));        // the missed point, before the crossing at 13000
    e.push_back(fix(K::NotCounting, 8));  // the crossing at 19000 closes lap 3
    // Without the split there would be 8 intervals and so only two full laps; the estimate,
    // halfway from 9000 to 13000, brings the ninth.
    const auto laps = lapsOf(foldTiming(e).karts[1], 3);
    ASSERT_EQ(laps.size(), 3u);
    EXPECT_EQ(laps[0].time, 6000_h);
    EXPECT_EQ(laps[0].status, LapStatus::Pressed);
    EXPECT_EQ(laps[1].status, LapStatus::Estimated);
    EXPECT_EQ(laps[2].status, LapStatus::NotCounting);
    EXPECT_STREQ(lapStatusWord(laps[2].status), "not counting");
    EXPECT_EQ(lapStatusMark(laps[1].status), '*');
}

TEST(SuspectLaps, UnderHalfOrOverOnePointEightTimesTheMedian) {
    struct Case {
        std::vector<Hundredths> laps;
        std::vector<bool> counting, suspect;
    };
    // The median of an even count is the mean of the two middle laps: 2999, 3000, 6000 and 6100
    // give 4500. Both limits are strict, so with a median of 6000 a lap of 3000 or 10800 passes,
    // while 2999 and 10801 are suspect.
    const Case cases[] = {
        {{6000_h, 30_h}, {true, true}, {false, false}},  // fewer than three laps: nothing
        {{6000_h, 6100_h, 2999_h, 3000_h},
         {true, true, true, true},
         {false, false, false, false}},  // median 4500: half of it is 2250
        {{6000_h, 6100_h, 30_h, 6050_h}, {true, true, true, true}, {false, false, true, false}},
        {{6000_h, 10800_h, 10801_h}, {true, true, true}, {false, false, false}},  // median 10800
        {{6000_h, 6000_h, 10800_h, 10801_h},
         {true, true, true, true},
         {false, false, false, false}},  // median 8400
        {{6000_h, 6000_h, 6000_h, 10801_h}, {true, true, true, true}, {false, false, false, true}},
        {{6000_h, 6000_h, 6000_h, 10800_h},
         {true, true, true, true},
         {false, false, false, false}},  // exactly 1.8 times the median 6000: not over it
        {{6000_h, 6000_h, 3000_h}, {true, true, true}, {false, false, false}},  // exactly half
        {{6000_h, 6000_h, 2999_h}, {true, true, true}, {false, false, true}},   // under half
        {{6000_h, 6000_h, 6000_h, 30000_h},
         {true, true, true, false},
         {false, false, false, false}},  // a lap not counting is the operator's decision
    };
    for (const Case& c : cases) EXPECT_EQ(suspectLaps(c.laps, c.counting), c.suspect);
}

// Random presses and corrections: the record a press adds to as it comes is the fold's, and
// every kart's laps add up to its latest crossing minus its first.
TEST(FoldTiming, RandomPressesAndCorrectionsKeepTheRecordWhole) {
    std::mt19937 rng(17);
    for (int round = 0; round < 200; ++round) {
        std::vector<TimingEvent> events;
        TimingRecord live;
        Hundredths now = 1000_h;
        for (int step = 0; step < 60; ++step) {
            // The step can be 0, so two crossings may have the same reading; the order check below
            // therefore allows equal ones.
            now += Hundredths{static_cast<int>(rng() % 4000)};
            const int what = static_cast<int>(rng() % 10);
            if (what < 6) {
                appendPress(events, live, 1 + static_cast<int>(rng() % 5), now);
                continue;
            }
            // An empty list would make the remainder divide by zero. Otherwise any entry can be
            // hit, also a correction or a press already taken back, and the fold must cope with
            // these.
            const int target = events.empty() ? -1 : static_cast<int>(rng() % events.size());
            const K kinds[] = {K::Undo, K::Redo, K::Move, K::Split, K::NotCounting, K::Remove};
            events.push_back({kinds[rng() % 6], 1 + static_cast<int>(rng() % 5), {}, target});
            // A correction can change earlier crossings, so the record is folded anew; only
            // presses are added in place.
            live = foldTiming(events);
        }
        const TimingRecord folded = foldTiming(events);
        for (int k = 1; k <= 5; ++k) {
            ASSERT_EQ(crossingsOf(live, k), crossingsOf(folded, k));
            const auto& c = folded.karts[k];
            for (int n : {1, 3}) {
                Hundredths sum{};
                const auto laps = lapsOf(c, n);
                for (const auto& l : laps) sum += l.time;
                // The index of the crossing that closes the last full lap: 8 crossings with n = 3
                // give 2 laps and c[6], and the interval after it belongs to no lap.
                const std::size_t closed = laps.size() * static_cast<std::size_t>(n);
                EXPECT_EQ(sum, c.empty() ? Hundredths{} : c[closed].at - c.front().at);
                for (std::size_t i = 1; i < c.size(); ++i) EXPECT_LE(c[i - 1].at, c[i].at);
            }
        }
    }
}

}  // namespace
}  // namespace tvx
