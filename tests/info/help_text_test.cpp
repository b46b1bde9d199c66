#include "info/help_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "core/console.h"
#include "core/safe_file.h"
#include "session/report.h"
#include "support/scenario.h"

namespace tvx::test {
namespace {

// A help page's text as one string, its lines joined by blanks, so a statement can be found
// wherever its line breaks fall.
std::string pageText(int n) {
    std::string text;
    for (const HelpScreen& screen : helpPage(n)) {
        for (const std::string& line : screen.lines) text += line + " ";
    }
    return text;
}

// Statements of the help that describe how the program behaves, each with the behaviour that
// makes it true: a change to either one fails here.
struct Claim {
    int page;
    const char* statement;
    std::function<void()> behaviour;
};

TEST(HelpText, StatementsAboutThePromptsKeysAndSavingHoldForTheProgram) {
    const std::vector<Claim> claims = {
        {2,
         "Escape at the main menu asks \"Really want to quit (Y/N)?\": Y and Enter end the program",
         [] {
             for (const char* answer : {"y", "Y", "n", "yes", ""}) {
                 Scenario s;
                 s.answer(answer);
                 s.run(confirmQuit);
                 EXPECT_EQ(s.text(11, 1, 29), "  Really want to quit (Y/N)? ");
                 EXPECT_EQ(s.state.quitConfirmed,
                           std::string(answer) == "y" || std::string(answer) == "Y")
                     << answer;
             }
         }},
        {3, "A file that is write-protected is refused",
         [] {
             Scenario s;
             const std::string file = (s.dir() / "race.txt").string();
             ASSERT_TRUE(writeFileSafely(file, "old"));
             ::chmod(file.c_str(), 0444);
             Status refused = writeFileSafely(file, "new");
             ASSERT_FALSE(refused);
             EXPECT_EQ(refused.error().detail, "Permission denied");
             EXPECT_EQ(s.fileText("race.txt"), "old");
         }},
        {4, "the first six label its function key",
         [] {
             std::array<std::string, 11> labels{};
             labels[1] = "Blue Falcon 12";
             EXPECT_EQ(keyLineText(labels).substr(0, 8), "1Blue F ");
         }},
        {5, "the first six label the keys", [] {}},  // the same label line as above
        {5,
         "Its lines can be saved only until a format is entered again: key 8 saves the format "
         "entered last",
         [] {
             std::string saved;
             MenuActions a;
             for (FormatId f : {FormatId::Race, FormatId::Practice, FormatId::Split})
                 a.screen(f) = [](Context&) {};
             a.report(FormatId::Race) = [&](Context&) { saved += "race "; };
             a.report(FormatId::Practice) = [&](Context&) { saved += "practice "; };
             a.report(FormatId::Split) = [&](Context&) { saved += "split "; };
             Scenario s;
             s.answer("m").press('3').press('8').press('2').press('8').press('1').press('8');
             s.runMenu(a);
             EXPECT_EQ(saved, "split practice race ");
         }},
    };
    for (const Claim& c : claims) {
        SCOPED_TRACE(c.statement);
        EXPECT_NE(pageText(c.page).find(c.statement), std::string::npos)
            << "not on page " << c.page;
        c.behaviour();
    }
}

}  // namespace
}  // namespace tvx::test
