/*
 * Checks the terminal that feeds recorded keys to the program under a clock that moves only with
 * the keys. A wait until a time past the clock takes the next key and sets the clock to that key's
 * reading; a wait until the clock or earlier is a poll and gets nothing. When a segment's keys are
 * used up, one F10 follows, and the next blocking wait throws ReplayFinished, after which
 * nextSegment goes on with the keys after a resume marker.
 */
#include "replay/replay_terminal.h"

#include <gtest/gtest.h>

#include "core/keyboard.h"
#include "store/journal_fixtures.h"
#include "support/hundredths.h"

namespace tvx::test {
namespace {

using keys::F;

ReplaySegment keysAt(std::vector<ReplayKey> keys, std::vector<SaveOutcome> saves = {}) {
    return {std::move(keys), std::move(saves)};
}

TEST(ReplayTerminal, OneKeyForEachBlockingWaitAndNoneForAPoll) {
    ReplayTerminal t({2026, 12, 23}, 5221400_h,
                     {keysAt({{5221500_h, F(9)}, {5221500_h, "1"}, {5227000_h, F(1)}})});
    EXPECT_EQ(t.clock(), 5221400_h);
    EXPECT_EQ(dateText(t.startDate()), "2026-12-23");
    EXPECT_EQ(t.waitKey(5221400_h), std::nullopt);  // a poll
    EXPECT_EQ(t.waitKey(0_h), std::nullopt);
    EXPECT_EQ(t.waitKey(5221401_h), F(9));  // before its reading: still the next key
    EXPECT_EQ(t.clock(), 5221500_h);
    EXPECT_EQ(t.waitKey(5221500_h), std::nullopt);  // the second key waits for a blocking call
    EXPECT_EQ(t.waitKey(kForever), "1");
    EXPECT_EQ(t.clock(), 5221500_h);
    EXPECT_EQ(t.waitKey(5221600_h), F(1));  // beyond `until`: the clock goes to the key
    EXPECT_EQ(t.clock(), 5227000_h);
    // Used up: F10 once at the last reading, then the replay ends.
    EXPECT_EQ(t.waitKey(5227000_h), std::nullopt);
    EXPECT_EQ(t.waitKey(kForever), F(10));
    EXPECT_EQ(t.clock(), 5227000_h);
    EXPECT_EQ(t.waitKey(5227000_h), std::nullopt);  // polls still answer
    // One hundredth past the clock is enough to make the wait a blocking one, and F10 is given
    // just once.
    EXPECT_THROW(t.waitKey(5227001_h), ReplayFinished);
    EXPECT_THROW(t.waitKey(kForever), ReplayFinished);
    EXPECT_FALSE(t.nextSegment());
}

TEST(ReplayTerminal, ResumeMarkersEndASegmentAsTheEndOfTheKeysDoes) {
    JournalRead read = parseJournal(journalText(
        raceHeader(),
        {
            JournalEvent::keyAt(5221500_h, F(9)),
            JournalEvent::keyAt(5221600_h, "8"),
            JournalEvent::of(EventKind::SaveFailed, "Permission denied"),
            JournalEvent::of(EventKind::Note, "ignored by the replay"),
            JournalEvent::of(EventKind::Resume),
            JournalEvent::of(EventKind::Resume),  // recovered and lost again before any key
            JournalEvent::keyAt(9000000_h, F(7)),
            JournalEvent::of(EventKind::SaveOk),
            JournalEvent::of(EventKind::End),
        }));
    ASSERT_TRUE(read.journal) << read.error;
    // The two resume lines cut the events into three parts: F9 and 8 with the failed save,
    // nothing, and F7 with the good save. The note goes into none.
    std::vector<ReplaySegment> segments = replaySegments(*read.journal);
    ASSERT_EQ(segments.size(), 3u);
    ReplayTerminal t(read.journal->header.origin, read.journal->header.start, segments);

    std::vector<std::vector<KeyText>> taken;
    std::vector<std::optional<SaveOutcome>> saves;
    do {
        taken.emplace_back();
        saves.push_back(t.takeSave());
        // An outcome is handed over once, so a second call in the same segment finds none.
        EXPECT_EQ(t.takeSave(), std::nullopt);
        try {
            // The loop ends only by the exception, which comes after F10 has been given, so F10
            // stands last in each list.
            for (;;) taken.back().push_back(t.waitKey(kForever).value());
        } catch (const ReplayFinished&) {
        }
    } while (t.nextSegment());

    const std::vector<std::vector<KeyText>> expected = {{F(9), "8", F(10)}, {F(10)}, {F(7), F(10)}};
    EXPECT_EQ(taken, expected);
    EXPECT_EQ(saves[0], (SaveOutcome{false, "Permission denied", {}}));
    EXPECT_EQ(saves[1], std::nullopt);
    EXPECT_EQ(saves[2], (SaveOutcome{true, {}, {}}));
    EXPECT_EQ(t.clock(), 9000000_h);
    EXPECT_EQ(t.segmentIndex(), 2u);
}

TEST(ReplayTerminal, AJournalEndingInNextLeavesOutTheKeyThatStartedTheNextSession) {
    const std::vector<JournalEvent> start = {JournalEvent::keyAt(5221500_h, F(9)),
                                             JournalEvent::keyAt(5227000_h, F(1))};
    // The key before the next line is dropped, and only that one: in the second case 3 and 9 have
    // the same reading 5230100, and 3 stays.
    const struct {
        const char* name;
        std::vector<JournalEvent> tail;
        std::vector<std::vector<KeyText>> keys;
    } cases[] = {
        {"next",
         {JournalEvent::keyAt(5230000_h, "1"), JournalEvent::keyAt(5230100_h, F(9)),
          JournalEvent::of(EventKind::Next, "2026-12-23_14-31-41")},
         {{F(9), F(1), "1"}}},
        {"next after a save and a resume",
         {JournalEvent::of(EventKind::SaveOk), JournalEvent::of(EventKind::Resume),
          JournalEvent::keyAt(5230100_h, "3"), JournalEvent::keyAt(5230100_h, "9"),
          JournalEvent::of(EventKind::Next, "2026-12-23_14-31-41")},
         {{F(9), F(1)}, {"3"}}},
        {"end keeps every key",
         {JournalEvent::keyAt(5230000_h, keys::escape()), JournalEvent::of(EventKind::End)},
         {{F(9), F(1), keys::escape()}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<JournalEvent> events = start;
        events.insert(events.end(), c.tail.begin(), c.tail.end());
        JournalRead read = parseJournal(journalText(raceHeader(), events));
        ASSERT_TRUE(read.journal) << read.error;
        std::vector<std::vector<KeyText>> keys;
        // The segments are looked at directly, so the F10 that the terminal adds is not among the
        // keys.
        for (const ReplaySegment& segment : replaySegments(*read.journal)) {
            keys.emplace_back();
            for (const ReplayKey& k : segment.keys) keys.back().push_back(k.key);
        }
        EXPECT_EQ(keys, c.keys);
    }
}

TEST(ReplayTerminal, DrivesTheKeyboardAsTheProgramTookTheKeys) {
    ReplayTerminal t(
        {2026, 12, 23}, 5221400_h,
        {keysAt({{5221500_h, F(1)}, {5221510_h, "x"}, {5227000_h, F(1)}, {5227100_h, F(2)}})});
    Keyboard keyboard(t);
    std::vector<Hundredths> marks;
    // The mark is the key's own reading only if the handler runs before the next key is taken,
    // since x would move the clock to 5221510.
    keyboard.setKeyHandler(1, [&] { marks.push_back(t.clock()); });
    keyboard.enableKey(1);
    bool left = false;
    keyboard.setKeyHandler(10, [&] { left = true; });
    keyboard.enableKey(10);
    EXPECT_THROW(
        for (;;) {
            // The wait must end past the clock to count as blocking; with t.clock() alone it would
            // be a poll and take no key. After the added F10 has run its handler, the next wait
            // ends the loop by throwing.
            keyboard.waitFor(t.clock() + 100_h);
            keyboard.serviceKeyEvents();
        },
        ReplayFinished);
    EXPECT_EQ(marks, (std::vector<Hundredths>{5221500_h, 5227000_h}));  // at each key's own reading
    EXPECT_TRUE(left);
    EXPECT_EQ(keyboard.readKey(), "x");
    EXPECT_EQ(keyboard.readKey(), F(2));  // F2 untrapped: in the buffer as it was taken
}

TEST(ReplayTerminal, AProgramThatOnlyPollsIsStopped) {
    ReplayTerminal t({2026, 12, 23}, 100_h, {});
    // Polls do not move the clock, so this loop would never end by itself; the terminal counts
    // polls in a row and throws.
    EXPECT_THROW(for (;;) t.waitKey(t.clock()), ReplayStalled);
    EXPECT_EQ(t.waitKey(kForever), F(10));  // a blocking wait starts the count again
    // These 1000 polls must all be answered, so the limit on polls in a row lies above 1000.
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(t.waitKey(0_h), std::nullopt);
}

}  // namespace
}  // namespace tvx::test
