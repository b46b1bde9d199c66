#include "session/session_screen.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/characters.h"
#include "core/time_text.h"
#include "session/lap_model.h"
#include "session/report.h"
#include "support/scenario.h"

namespace tvx::test {
namespace {

TEST(LapsRemaining, FromColumnOnesAverageLap) {
    const Hundredths T = secs(36000);
    struct Case {
        Hundredths end, reading, first;
        int laps;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {T + secs(2700), T + secs(675), T + secs(60), 10, "33"},   // 2025 s left, 61.5 s laps
        {T + secs(2700), T + secs(2690), T + secs(60), 10, " 1"},  // less than a lap left
        {T + secs(2700), T + secs(2800), T + secs(60), 10, " 0"},  // time has run out
        {T + secs(2700), T + secs(2700), T + secs(60), 10, " 1"},
        {T + secs(210), T + secs(60), T, 1, " 3"},                      // 150 s left, 60 s laps
        {T + secs(2700), T + secs(60), T + secs(60), 1, std::nullopt},  // average of zero
    };
    for (const auto& c : cases)
        EXPECT_EQ(lapsRemainingText(c.end, c.reading, c.first, c.laps), c.text);
}

TEST(LapsRemaining, HugeFiguresAreExactAndStayInTheirField) {
    const Hundredths T = secs(36000);
    const Hundredths kMax = Hundredths::max(), kMin = Hundredths::min();
    const int kMostLaps = std::numeric_limits<int>::max();
    struct Case {
        Hundredths end, reading, first;
        int laps;
        std::string text;
    };
    const Case cases[] = {
        // The longest session, 60-second laps: INT((599999999 - 6000) / 6000) + 1.
        {T + kLongestSession, T + secs(60), T, 1, "99999"},
        {T + kLongestSession, T + secs(300), T, 3000, ">999999"},  // laps of a tenth
        // The widest figure the field shows, and the first one it does not.
        {T + secs(1 + 999998), T + secs(1), T, 1, "999999"},
        {T + secs(1 + 999999), T + secs(1), T, 1, ">999999"},
        // Thousands of laps and a far end: (end - reading) * laps passes 2^63.
        {T + Hundredths{1'000'000'000'000'000}, T + secs(6000), T, 10000, ">999999"},
        // Reading far past the end of the session.
        {T + kLongestSession, T + Hundredths{1'000'000'000'000'000}, T, 10000, " 0"},
        {T, T + kLongestSession, T, kMostLaps, " 0"},
        // The widest readings a 64-bit clock holds, either way.
        {kMax, kMin + 1_h, kMin, kMostLaps, ">999999"},
        {kMin, kMax, Hundredths{}, kMostLaps, " 0"},
        {kMax, kMax - 1_h, kMin, 1, " 1"},
    };
    for (const Case& c : cases) {
        auto text = lapsRemainingText(c.end, c.reading, c.first, c.laps);
        ASSERT_TRUE(text) << c.laps;
        EXPECT_EQ(*text, c.text) << c.end.count() << " " << c.reading.count() << " "
                                 << c.first.count() << " " << c.laps;
        EXPECT_LE(text->size(), kLapsFieldWidth);
    }
}

TEST(StatusLine, EveryFigureFitsItsFieldAtTheLongestSession) {
    // The longest accepted session, its time remaining the widest that fits; then far past its
    // end, where the elapsed time holds at the widest figure rather than run into the label.
    EXPECT_EQ(timeText(kLongestSession, 0).size(), kTimeFieldWidth);
    EXPECT_GT(timeText(kLongestSession + 1_h, 0).size(), kTimeFieldWidth);
    const Hundredths T = secs(36000);
    struct Case {
        Hundredths at;
        const char* elapsed;
        const char* remaining;
    };
    const Case cases[] = {
        {T, " 0:00", "99999:59"},
        {T + secs(61), " 1:01", "99998:58"},
        {T + kLongestSession, "99999:59", " 0:00"},
        {T + Hundredths{1'000'000'000'000'000}, "99999:59", " 0:00"},
    };
    for (const Case& c : cases) {
        Scenario s{T};
        s.state.raceLength = kLongestSession;
        startSession(s.ctx, FormatId::Practice, 0);
        drawStatusLine(s.con);
        s.at(c.at).wake();
        s.run([&](Context& ctx) {
            ctx.con.idleUntil(c.at);
            refreshStatusLine(ctx);
            drawLapsRemaining(ctx, ">999999");
        });
        std::string expected = kStatusLine;
        expected.resize(80, ' ');
        auto put = [&](int column, const std::string& text) {
            expected.replace(column - 1, text.size(), text);
        };
        put(kElapsedColumn, c.elapsed);
        put(kRemainingColumn, c.remaining);
        put(kLapsLeftColumn, ">999999");
        EXPECT_EQ(s.row(24), expected) << c.at;
        EXPECT_EQ(s.row(23), std::string(80, ' '));  // nothing wrapped or scrolled
    }
}

TEST(StatusLine, FiguresArePaddedSoNoDigitIsLeftBehind) {
    Scenario s{secs(36000)};
    s.state.raceLength = secs(100 * 60);
    startSession(s.ctx, FormatId::Practice, 0);
    drawStatusLine(s.con);
    EXPECT_EQ(s.row(24).substr(0, 77), kStatusLine);
    s.run([&](Context& c) {
        refreshStatusLine(c);
        drawLapsRemaining(c, "120");
        drawLapsRemaining(c, "99");
    });
    EXPECT_EQ(s.text(24, 18, 9), " 0:00    ");
    EXPECT_EQ(s.text(24, 44, 9), "100:00   ");
    s.at(secs(36000 + 61)).wake();
    s.run([&](Context& c) {
        c.con.idleUntil(secs(36061));
        refreshStatusLine(c);
    });
    EXPECT_EQ(s.text(24, 44, 9), "98:59    ");
    // The cursor rests just after the last figure written, not after its padding.
    EXPECT_EQ(s.con.cursorRow(), 24);
    EXPECT_EQ(s.con.cursorColumn(), 49);
    EXPECT_EQ(s.text(24, 18, 9), " 1:01    ");
    EXPECT_EQ(s.text(24, 71, 7), "99     ");
    EXPECT_EQ(s.state.lastTickTime, secs(36061));
}

// A notice a key handler gives is in view at once, the cursor where it was; one given while
// another is in view waits for it (the same text twice in a row waits once), and the labels
// and figures come back after the last.
TEST(StatusLine, NoticesComeInTurnForFiveSecondsEach) {
    Scenario s{secs(36000)};
    startSession(s.ctx, FormatId::Practice, 0);
    drawStatusLine(s.con);
    drawLapsRemaining(s.ctx, " 12");
    s.con.moveCursor(7, 9);
    showNotice(s.ctx, "  First");
    showNotice(s.ctx, "  Second");
    showNotice(s.ctx, "  Second");  // told again before it is shown: once is enough
    EXPECT_EQ(s.row(24), fittedTo("  First", kLapsLeftColumn - 1) + " 12" + std::string(7, ' '));
    EXPECT_EQ(s.con.cursorRow(), 7);
    EXPECT_EQ(s.con.cursorColumn(), 9);
    const struct {
        double at;
        const char* shown;
    } checks[] = {{36004.99, "  First"},
                  {36005, "  Second"},
                  {36009.99, "  Second"},
                  {36010, "  ELAPSED TIME =  0:10"}};
    for (const auto& c : checks) {
        s.at(secs(c.at)).wake();
        s.run([&](Context& ctx) {
            ctx.con.idleUntil(secs(c.at));
            refreshStatusLine(ctx);
        });
        const std::string shown = c.shown;
        EXPECT_EQ(s.text(24, 1, static_cast<int>(shown.size())), shown) << c.at;
        EXPECT_EQ(s.text(24, 71, 3), " 12") << c.at;
    }
}

TEST(StatusLine, DueOnTheFirstReadingPastTheNextWholeSecond) {
    EXPECT_EQ(statusDueAfter(secs(36000.00)), secs(36001.01));
    EXPECT_EQ(statusDueAfter(secs(36000.99)), secs(36001.01));
    EXPECT_EQ(nextSecondOf(secs(100.30), secs(105.29)), secs(105.30));
    EXPECT_EQ(nextSecondOf(secs(100.30), secs(105.30)), secs(106.30));
}

TEST(LapEntry, NumberFieldStaysThreeCharactersWide) {
    const std::pair<int, const char*> cases[] = {
        {7, "  7   1:05.3 "},   {12, " 12   1:05.3 "},   {100, "100   1:05.3 "},
        {999, "999   1:05.3 "}, {1440, "1440  1:05.3 "},
    };
    for (const auto& [lap, line] : cases) {
        EXPECT_EQ(lapEntryText(lap, " 1:05.3"), line);
        EXPECT_EQ(lapLineSeconds(line), 6530_h);
    }
}

TEST(Statistics, SkipDoublePressesAndStopAtTheFirstEmptyEntry) {
    SessionState st;
    const char* laps[] = {"  1   1:05.3 ", "  2   0:00.0 ", "  3   1:02.3 ", "  4   1:10.0 "};
    for (int n = 1; n <= 4; ++n) st.setHistory(1, n, laps[n - 1]);
    st.setHistory(1, 6, "  6   0:30.0 ");  // after an empty entry: not the driver's
    // Tables no session of this format left: the laps are those their lines show.
    const LapShape shape{
        FormatId::Practice, [](const SessionState&) { return TimingFormat{}; }, {}, {}};
    const LapModel model = lapModel(st, shape);
    auto stats = lapStatistics(*model.kart(1));
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->count, 3);
    EXPECT_EQ(stats->fastest, 6230_h);
    EXPECT_EQ(stats->slowest, 7000_h);
    EXPECT_EQ(stats->total, 6530_h + 6230_h + 7000_h);
    EXPECT_FALSE(lapStatistics(*model.kart(2)));

    ReportText r;
    writeStatisticsBlock(r, " Leader", *stats, 0.8, -1);
    EXPECT_EQ(r.bytes(),
              "\r\n"
              "                          Driver =  Leader\r\n"
              "  Total track time =  3:17       Completed laps =  3 \r\n"
              "      Fast laptime =  1:02.3     Fast lap speed =  46.23 mph\r\n"
              "      Slow laptime =  1:10.0     Slow lap speed =  41.14 mph\r\n"
              "   Average laptime =  1:05.8  Average lap speed =  43.72 mph\r\n");
}

TEST(Statistics, SpeedsAreTheTrueQuotientRoundedHalvesAwayFromZero) {
    // Lap times whose speed is exactly a half in the third decimal; with doubles most of them
    // come out just below it (21.874999999999996) or are rounded to even.
    struct Case {
        double track;
        Hundredths lap;
        std::string speed;
    };
    const Case cases[] = {
        {0.5, 6400_h, " 28.13"},   // 1:04.0 on a half-mile track: 28.125 mph
        {0.7, 11520_h, " 21.88"},  // 21.875
        {1.2, 5120_h, " 84.38"},   // 84.375
        {0.8, 10240_h, " 28.13"},
        {0.8, 4830_h, " 59.63"},  // 59.627...
        {0.8, 4850_h, " 59.38"},  // 59.381...
        {0, 6000_h, "  0.00"},
        {-0.5, 6400_h, "-28.13"},
        {3e38, 1_h, "%108" + std::string(42, '0') + ".00"},
    };
    for (const Case& c : cases) {
        ReportText r;
        writeStatisticsBlock(r, "x", LapStatistics{c.lap, c.lap, c.lap, 1, c.lap, 1}, c.track, -1);
        const std::string line = " lap speed = " + c.speed + " mph\r\n";
        EXPECT_NE(r.bytes().find("Fast" + line), std::string::npos)
            << c.track << " " << c.lap.count() << "\n"
            << r.bytes();
        EXPECT_NE(r.bytes().find("Average" + line), std::string::npos) << c.track << " " << c.lap;
    }
    // The average speed comes from the exact average lap: 7 laps in 5:20.0 on 0.7 miles is
    // 55.125 mph (the average lap itself shows cut to 0:45.7).
    ReportText r;
    writeStatisticsBlock(r, "x", LapStatistics{32000_h, 4500_h, 4700_h, 7, 32000_h, 7}, 0.7, 1);
    EXPECT_NE(r.bytes().find("   Average laptime =  0:45.7  Average lap speed =  55.13 kph\r\n"),
              std::string::npos)
        << r.bytes();
}

TEST(ReportHeader, BrandAndVersionLines) {
    ReportText r;
    writeReportHeader(r, "Brelmond", "v1.1", 78);
    EXPECT_EQ(r.bytes(), std::string(27, ' ') + "VELDO RACING Brelmond" + std::string(29, ' ') +
                             "\r\n" + std::string(16, ' ') + "TORVANEX  v1.1" +
                             std::string(48, ' ') + "\r\n\r\n");
}

}  // namespace
}  // namespace tvx::test
