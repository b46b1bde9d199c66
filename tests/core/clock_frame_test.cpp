/*
 * Tests a ClockFrame laid around another terminal. Rebasing it to an earlier date must add whole
 * days to the readings it gives out and take the same days off the deadlines it passes in.
 * Recorder plays the inner terminal, with a clock that stands still. The date helpers are checked
 * on the same cases, and parseDate on its own.
 */
#include "core/clock_frame.h"

#include <gtest/gtest.h>

#include "support/hundredths.h"

namespace tvx::test {
namespace {

// An inner terminal that tells what it was asked.
struct Recorder : Terminal {
    CalendarDate date;
    Hundredths now = std::chrono::hours{1};
    // Starts at a value that no test expects, so a wait that was not passed on shows up.
    Hundredths askedUntil{-1};
    explicit Recorder(CalendarDate d) : date(d) {}
    Hundredths clock() override { return now; }
    CalendarDate startDate() override { return date; }
    std::optional<KeyText> waitKey(Hundredths until) override {
        askedUntil = until;
        return KeyText("k");
    }
    void show(const Page&) override {}
};

// The last case lies on the limit: 365 days to 2027-01-01 and 35 more to February 5 make 400,
// which is still accepted.
TEST(ClockFrame, MovesTheOriginBackByWholeDays) {
    const struct {
        CalendarDate today, origin;
        long days;
    } cases[] = {
        {{2026, 12, 23}, {2026, 12, 23}, 0}, {{2026, 12, 24}, {2026, 12, 23}, 1},
        {{2026, 3, 1}, {2026, 2, 28}, 1},    {{2024, 3, 1}, {2024, 2, 28}, 2},   // over a leap day
        {{2024, 3, 1}, {2024, 2, 29}, 1},    {{2027, 1, 1}, {2026, 12, 31}, 1},  // over a year end
        {{2025, 1, 1}, {2024, 1, 1}, 366},   {{2026, 5, 1}, {2026, 4, 30}, 1},
        {{2027, 2, 4}, {2026, 1, 1}, 399},   {{2027, 2, 5}, {2026, 1, 1}, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(dateText(c.today) + " from " + dateText(c.origin));
        Recorder inner(c.today);
        ClockFrame frame(inner);
        EXPECT_EQ(frame.clock(), inner.now);  // unchanged until rebased
        ASSERT_TRUE(frame.rebase(c.origin));
        const Hundredths offset = c.days * kHundredthsPerDay;
        EXPECT_EQ(frame.offset(), offset);
        EXPECT_EQ(frame.clock(), inner.now + offset);
        EXPECT_EQ(dateText(frame.startDate()), dateText(c.origin));
        // With one day of offset the frame is asked for 9,000,050 and must ask the inner terminal
        // for 360,050.
        EXPECT_EQ(frame.waitKey(inner.now + offset + 50_h), "k");
        EXPECT_EQ(inner.askedUntil, inner.now + 50_h);
        frame.waitKey(kForever);
        // kForever is shifted like any other deadline.
        EXPECT_EQ(inner.askedUntil, kForever - offset);
        EXPECT_EQ(daysBetween(c.origin, c.today), c.days);
        EXPECT_EQ(dateText(addDays(c.origin, c.days)), dateText(c.today));
    }
}

// 2025-11-17 is 401 days back, one more than allowed. The other bad dates are a day ahead or not
// in the calendar.
TEST(ClockFrame, RefusesALaterOriginOrOneTooFarBack) {
    Recorder inner({2026, 12, 23});
    ClockFrame frame(inner);
    ASSERT_TRUE(frame.rebase({2026, 12, 22}));
    for (CalendarDate bad :
         {CalendarDate{2026, 12, 24}, CalendarDate{2025, 11, 17}, CalendarDate{2026, 2, 30},
          CalendarDate{2026, 13, 1}, CalendarDate{0, 1, 1}}) {
        EXPECT_FALSE(frame.rebase(bad)) << dateText(bad);
        // The one day set by the first rebase, in hundredths.
        EXPECT_EQ(frame.offset(), 8'640'000_h);  // as it was
        EXPECT_EQ(dateText(frame.startDate()), "2026-12-22");
    }
}

TEST(CalendarDates, ReadOnlyRealDates) {
    EXPECT_EQ(dateText(parseDate("2024-02-29").value()), "2024-02-29");
    // Besides impossible dates these cover missing zero padding, missing dashes, a stray letter
    // and a leading blank.
    for (const char* text : {"2025-02-29", "2026-00-10", "2026-12-32", "2026-1-01", "20261223",
                             "2026-12-2x", "0000-01-01", " 2026-12-23"}) {
        EXPECT_FALSE(parseDate(text)) << text;
    }
}

}  // namespace
}  // namespace tvx::test
