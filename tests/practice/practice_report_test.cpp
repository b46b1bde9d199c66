#include "practice/practice_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "practice/car_identifiers.h"
#include "practice_script.h"
#include "session/report.h"

namespace tvx::test {
namespace {

std::string fixture(const std::string& name) { return fixtureText("practice/" + name); }

MenuActions practiceActions() {
    MenuActions a;
    a.screen(FormatId::Practice) = runPracticeFormat;
    a.report(FormatId::Practice) = writePracticeReport;
    return a;
}

// Marks of one kart: the first at `first` (seconds after kStart), then one lap after another.
std::vector<std::pair<Hundredths, KeyText>> laps(const KeyText& key, double first,
                                                 const std::vector<double>& times) {
    std::vector<std::pair<Hundredths, KeyText>> out{{rel(first), key}};
    Hundredths at = rel(first);
    for (double t : times) out.push_back({at += secs(t), key});
    return out;
}

// Five karts: 21 laps with a scroll, 3 laps, 5 laps with a double press (0:00.0) among them,
// one never marked and one marked once; 0.75 miles a lap.
TEST(PracticeReport, FullSessionMatchesTheExpectedFile) {
    Scenario s{rel(0)};
    s.answer("i");
    s.press('7').answer("0.75");
    s.press('2');
    s.press('1').answer("Blue Falcon 12").press('2').answer("Red").press('3').answer("Green");
    s.press('4').answer("Never").press('5').answer("Once").press('9');
    s.at(rel(10)).press(F9);

    std::vector<std::pair<Hundredths, KeyText>> presses;
    auto add = [&](auto more) { presses.insert(presses.end(), more.begin(), more.end()); };
    add(laps(F1, 12, {61.23, 59.87, 60.45, 62.01, 58.76, 61.23, 59.87, 60.45, 62.01, 58.76, 61.23,
                      59.87, 60.45, 62.01, 58.76, 61.23, 59.87, 60.45, 62.01, 58.76, 57.99}));
    add(laps(F2, 13.5, {75.55, 72.10, 80.99}));
    add(laps(F3, 14.25, {65.00, 66.50, 0.05, 64.44, 67.89}));
    add(laps(F5, 20, {}));
    std::stable_sort(presses.begin(), presses.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [at, key] : presses) s.at(at).press(key);
    s.at(rel(1400)).press(F10).at(rel(1401)).press('8').answer("session.txt");
    s.runMenu(practiceActions());

    EXPECT_EQ(s.state.maxLapsPractice, 21);
    EXPECT_EQ(s.state.nextRow[1], 23);  // kart 1's column scrolled
    std::string expected = fixture("session.txt");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(s.fileText("session.txt"), expected);
}

TEST(PracticeReport, KilometresAndTheDataAnEarlierFormatLeft) {
    // A race left two columns of laps and no practice session was started: the report shows
    // them under the identifiers of now.
    Scenario s;
    SessionState& st = s.state;
    st.unitsSign = 1;
    st.trackLength = 1.2;
    st.lapCount = {0, 2, 1, 2, 0, 0};
    st.setHistory(1, 1, "  1   1:02.3 ");
    st.setHistory(1, 2, "  2   1:01.0 ");
    st.setHistory(2, 1, "  1   0:01.5 ");
    st.setHistory(3, 1, "  1   1:04.0 ");
    st.setHistory(3, 2, "  2   1:03.9 ");
    s.press('1').answer("Ann").press('9').at(rel(1)).press(F10);
    s.run(runPracticeFormat);
    ASSERT_EQ(st.maxLapsPractice, 2);

    ReportText out;
    writePracticeReportText(out, st);
    const std::string zone(14, ' ');
    std::string expected =
        "                           VELDO RACING GRIDLYNE                             \r\n"
        "                TORVANEX  v1.0                                               \r\n"
        "\r\n"
        "Lap Ann       Lap           Lap           Lap           Lap \r\n"
        "  1   1:02.3    1   0:01.5    1   1:04.0  " +
        zone + zone +
        "\r\n"
        "  2   1:01.0  " +
        zone + "  2   1:03.9  " + zone + zone +
        "\r\n"
        "\r\n"
        "                          Driver = Ann\r\n"
        "  Total track time =  2:03       Completed laps =  2 \r\n"
        "      Fast laptime =  1:01.0     Fast lap speed =  70.82 kph\r\n"
        "      Slow laptime =  1:02.3     Slow lap speed =  69.34 kph\r\n"
        "   Average laptime =  1:01.6  Average lap speed =  70.07 kph\r\n"
        "\r\n"
        "                          Driver = \r\n"
        "  Total track time =  0:01       Completed laps =  1 \r\n"
        "      Fast laptime =  0:01.5     Fast lap speed = %2880.00 kph\r\n"
        "      Slow laptime =  0:01.5     Slow lap speed = %2880.00 kph\r\n"
        "   Average laptime =  0:01.5  Average lap speed = %2880.00 kph\r\n"
        "\r\n"
        "                          Driver = \r\n"
        "  Total track time =  2:07       Completed laps =  2 \r\n"
        "      Fast laptime =  1:03.9     Fast lap speed =  67.61 kph\r\n"
        "      Slow laptime =  1:04.0     Slow lap speed =  67.50 kph\r\n"
        "   Average laptime =  1:03.9  Average lap speed =  67.55 kph\r\n";
    EXPECT_EQ(out.bytes(), expected);
}

}  // namespace
}  // namespace tvx::test
