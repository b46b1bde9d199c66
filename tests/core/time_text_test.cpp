#include "core/time_text.h"

#include <gtest/gtest.h>

namespace tvx {
namespace {

struct TimeCase {
    Hundredths duration;
    int decimals;
    const char* text;
};

TEST(TimeText, CutsNeverRoundsAndPadsTheFields) {
    const TimeCase cases[] = {
        {6530, 1, " 1:05.3"},  {6500, 1, " 1:05.0"}, {6000, 1, " 1:00.0"}, {0, 1, " 0:00.0"},
        {35, 1, " 0:00.3"},    {72550, 1, "12:05.5"}, {360000, 1, "60:00.0"}, {720500, 0, "120:05"},
        {6599, 0, " 1:05"},    {5999, 1, " 0:59.9"}, {-3000, 1, " 0:30.0"}, {6537, 1, " 1:05.3"},
        {99, 0, " 0:00"},      {600000, 1, "100:00.0"}, {8640000, 0, "1440:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(timeText(c.duration, c.decimals), c.text) << c.duration << " " << c.decimals;
    }
}

TEST(TimeText, ExactWhereFloatsGoWrong) {
    // 15:00:00.30 to 15:01:01.70 is a lap of 1:01.4, and a stored 1:05.7 reads back as 1:05.7.
    EXPECT_EQ(timeText(5406170 - 5400030, 1), " 1:01.4");
    EXPECT_EQ(timeText(lapLineSeconds("  7   1:05.7 "), 1), " 1:05.7");
    EXPECT_EQ(runningTimerText(1270), " 0:12.0");
}

TEST(LapLineSeconds, ReadsTheTimeAroundTheColon) {
    const std::pair<const char*, Hundredths> cases[] = {
        {"  5   1:05.3 ", 6530},  {" 12  12:05.0 ", 72500}, {"       0:42.0 ", 4200},
        {"", 0},                  {"  ", 0},                {"100   1:05.3 ", 6530},
        {"1000  2:00.1 ", 12010}, {"  3  100:00.0 ", 600000}, {"  1   0:00.0 ", 0},
        {"  7   1:23.4", 8340},   {":", 0},
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(lapLineSeconds(line), expected) << '"' << line << '"';
}

}  // namespace
}  // namespace tvx
