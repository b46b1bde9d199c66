#include "core/host_clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tvx {
namespace {

// Sources the test moves by hand: elapsed nanoseconds and the wall clock.
std::int64_t elapsedNow = 0;
timespec wallNow{};
std::int64_t fakeElapsed() { return elapsedNow; }
timespec fakeWall() { return wallNow; }

constexpr std::int64_t kSecond = 1000000000;  // nanoseconds

class HostClockTest : public testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        if (tz) oldTz_ = tz;
        hadTz_ = tz != nullptr;
        setenv("TZ", "UTC0", 1);
        tzset();
        elapsedNow = 5 * kSecond;  // the elapsed clock does not start at 0
    }
    void TearDown() override {
        if (hadTz_) setenv("TZ", oldTz_.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    // The wall clock at a UTC moment of 2026-12-23, with nanoseconds.
    static void setWall(int hour, int minute, int second, long nanos) {
        tm t{};
        t.tm_year = 2026 - 1900;
        t.tm_mon = 11;
        t.tm_mday = 23;
        t.tm_hour = hour;
        t.tm_min = minute;
        t.tm_sec = second;
        wallNow = {timegm(&t), nanos};
    }

private:
    std::string oldTz_;
    bool hadTz_ = false;
};

TEST_F(HostClockTest, StartsAtTheTimeOfDayAndRunsOnElapsedTimeOnly) {
    setWall(10, 0, 0, 250000000);
    HostClock clock(fakeElapsed, fakeWall);
    EXPECT_EQ(clock.micros().count(), 36000250000);
    EXPECT_EQ(clock.startDate().year, 2026);
    EXPECT_EQ(clock.startDate().month, 12);
    EXPECT_EQ(clock.startDate().day, 23);

    elapsedNow += kSecond + kSecond / 2;
    EXPECT_EQ(clock.micros().count(), 36001750000);
    // Ten minutes of suspend count in full: the elapsed source runs on through it.
    elapsedNow += 600 * kSecond;
    EXPECT_EQ(clock.micros().count(), 36601750000);
    // The wall clock set back an hour, then forward a day: nothing moves.
    setWall(9, 0, 0, 0);
    EXPECT_EQ(clock.micros().count(), 36601750000);
    setWall(10, 0, 0, 0);
    wallNow.tv_sec += 86400;
    EXPECT_EQ(clock.micros().count(), 36601750000);
}

TEST_F(HostClockTest, RunsOnPastMidnight) {
    setWall(23, 59, 59, 990000000);
    HostClock clock(fakeElapsed, fakeWall);
    EXPECT_EQ(clock.micros().count(), 86399990000);
    elapsedNow += kSecond / 50;
    EXPECT_EQ(clock.micros().count(), 86400010000);
    EXPECT_EQ(clock.startDate().day, 23);
}

}  // namespace
}  // namespace tvx
