#include "core/time_text.h"

#include <gtest/gtest.h>

#include "support/hundredths.h"

namespace tvx {
namespace {

struct TimeCase {
    Hundredths duration;
    int decimals;
    const char* text;
};

TEST(TimeText, CutsNeverRoundsAndPadsTheFields) {
    const TimeCase cases[] = {
        {6530_h, 1, " 1:05.3"},   {6500_h, 1, " 1:05.0"},    {6000_h, 1, " 1:00.0"},
        {0_h, 1, " 0:00.0"},      {35_h, 1, " 0:00.3"},      {72550_h, 1, "12:05.5"},
        {360000_h, 1, "60:00.0"}, {720500_h, 0, "120:05"},   {6599_h, 0, " 1:05"},
        {5999_h, 1, " 0:59.9"},   {-3000_h, 1, " 0:30.0"},   {6537_h, 1, " 1:05.3"},
        {99_h, 0, " 0:00"},       {600000_h, 1, "100:00.0"}, {8640000_h, 0, "1440:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(timeText(c.duration, c.decimals), c.text)
            << c.duration.count() << " " << c.decimals;
    }
}

TEST(TimeText, ExactWhereFloatsGoWrong) {
    // 15:00:00.30 to 15:01:01.70 is a lap of 1:01.4, and a stored 1:05.7 reads back as 1:05.7.
    EXPECT_EQ(timeText(5406170_h - 5400030_h, 1), " 1:01.4");
    EXPECT_EQ(timeText(lapLineSeconds("  7   1:05.7 "), 1), " 1:05.7");
    EXPECT_EQ(runningTimerText(1270_h), " 0:12.0");
}

TEST(LapLineSeconds, ReadsTheTimeAroundTheColon) {
    const std::pair<const char*, Hundredths> cases[] = {
        {"  5   1:05.3 ", 6530_h},
        {" 12  12:05.0 ", 72500_h},
        {"       0:42.0 ", 4200_h},
        {"", 0_h},
        {"  ", 0_h},
        {"100   1:05.3 ", 6530_h},
        {"1000  2:00.1 ", 12010_h},
        {"  3  100:00.0 ", 600000_h},
        {"  1   0:00.0 ", 0_h},
        {"  7   1:23.4", 8340_h},
        {":", 0_h},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(lapLineSeconds(line), expected) << '"' << line << '"';
}

}  // namespace
}  // namespace tvx
