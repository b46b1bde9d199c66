#include "split/split_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "session/report.h"
#include "split/split_setup.h"
#include "support/scenario.h"

namespace tvx::test {
namespace {

constexpr double kStart = 36000;  // 10:00:00
Hundredths rel(double seconds) { return secs(kStart + seconds); }

MenuActions splitActions() {
    MenuActions a;
    a.screen(FormatId::Split) = runSplitFormat;
    a.report(FormatId::Split) = writeSplitReport;
    return a;
}

std::string fixture(const std::string& name) { return fixtureText("split/" + name); }

std::vector<std::string> linesOf(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t at; (at = bytes.find("\r\n", from)) != std::string::npos; from = at + 2) {
        lines.push_back(bytes.substr(from, at - from));
    }
    EXPECT_EQ(from, bytes.size()) << "the file ends without CR LF";
    return lines;
}

// A whole run: units, Format 3 with three karts (Charlie never marked), n = 2, F10, then the
// save command. Kart 2 records more lines than kart 1, so rows 5 to 7 have kart 1 empty.
void scriptSession(Scenario& s, const std::string& fileName, double saveAt) {
    s.at(rel(-30)).answer("m").press('3');
    s.press('1').answer("Alpha").press('2').answer("Bravo").press('3').answer("Charlie");
    s.press('6').answer("2");
    s.at(rel(0)).press('9');
    struct Mark {
        double at;
        const KeyText& key;
    };
    const Mark marks[] = {{5.0, F1},  {7.0, F2},   {36.2, F1},  {40.0, F2},   {65.9, F1},
                          {71.5, F2}, {97.35, F1}, {103.0, F2}, {133.77, F2}, {170.0, F2}};
    for (const Mark& m : marks) s.at(rel(m.at)).press(m.key);
    s.at(rel(180.0)).press(F10);
    s.at(rel(saveAt)).press('8').answer(fileName);
}

TEST(SplitReport, WholeFileOfASession) {
    Scenario s;
    scriptSession(s, "split3.txt", 199.5);
    s.runMenu(splitActions());

    std::string bytes = s.fileText("split3.txt");
    std::vector<std::string> lines = linesOf(bytes);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_TRUE(
        std::regex_match(lines[3], std::regex(R"(  Date: \d\d-\d\d-\d{4}   Time:\d\d:\d\d:\d\d)")))
        << lines[3];
    EXPECT_EQ(lines[3], "  Date: 12-23-2026   Time:10:03:20");
    EXPECT_EQ(bytes, fixture("split_session.txt"));
    EXPECT_EQ(s.state.maxLapsSplit, 7);
    EXPECT_EQ(s.text(13, 1, 21), "  PRESS KEY TO SELECT");  // back at the menu
}

TEST(SplitReport, EmptyItemsKeepEveryKartInItsZones) {
    Scenario s;
    SessionState& st = s.state;
    const std::string a = "  1   1   0:31.2 ", b = "  1   1   0:33.0 ", c = "  1   1   0:29.9 ";
    // Rows: all three; kart 1 only; kart 2 only; kart 3 only; karts 1 and 3; none.
    st.setHistory(1, 1, a), st.setHistory(2, 1, b), st.setHistory(3, 1, c);
    st.setHistory(1, 2, a);
    st.setHistory(2, 3, b);
    st.setHistory(3, 4, c);
    st.setHistory(1, 5, a), st.setHistory(3, 5, c);
    st.maxLapsSplit = 6;
    ReportText out;
    writeSplitReportText(out, s.ctx);
    std::vector<std::string> lines = linesOf(out.bytes());
    ASSERT_EQ(lines.size(), 13u);
    const std::string z11(11, ' '), z14(14, ' '), blank(17, ' ');
    EXPECT_EQ(lines[5], a + z11 + b + z11 + c + z11);
    EXPECT_EQ(lines[6], a + z11 + z14 + z14);
    EXPECT_EQ(lines[7], blank + z11 + b + z11 + z14);
    EXPECT_EQ(lines[8], blank + z11 + blank + z11 + c + z11);
    EXPECT_EQ(lines[9], a + z11 + blank + z11 + c + z11);
    EXPECT_EQ(lines[10], z14 + z14 + z14);
    EXPECT_EQ(lines[11], "");
    EXPECT_EQ(lines[12], "Remaining analysis unavailable yet.  Stay tuned.");
}

TEST(SplitReport, SessionEndedBeforeAnyInterval) {
    Scenario s;
    s.at(rel(-30)).answer("m").press('3').press('6').answer("3");
    s.at(rel(0)).press('9').at(rel(4.0)).press(F1).at(rel(9.0)).press(F10);
    s.at(rel(20.0)).press('8').answer("empty.txt");
    s.at(rel(25.0)).press('8').answer("again.txt");
    s.runMenu(splitActions());
    std::vector<std::string> lines = linesOf(s.fileText("empty.txt"));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0],
              "                           VELDO RACING Brelmond                             ");
    EXPECT_EQ(lines[1], "                TORVANEX  v1.1" + std::string(48, ' '));
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], "Remaining analysis unavailable yet.  Stay tuned.");
    // The same session saved again differs only in the time.
    std::vector<std::string> again = linesOf(s.fileText("again.txt"));
    EXPECT_EQ(again[3], "  Date: 12-23-2026   Time:10:00:25");
    again[3] = lines[3];
    EXPECT_EQ(again, lines);
}

TEST(SplitReport, AFailedSaveKeepsTheSession) {
    Scenario s;
    scriptSession(s, "no-such-folder/split.txt", 190.0);
    s.at(rel(191.0)).press('x');  // the failure notice waits for a key
    s.at(rel(199.5)).press('8').answer("split.txt");
    s.runMenu(splitActions());
    EXPECT_FALSE(std::filesystem::exists(s.dir() / "no-such-folder"));
    EXPECT_EQ(s.fileText("split.txt"), fixture("split_session.txt"));
}

}  // namespace
}  // namespace tvx::test
