// Numbers read from answers and written to the screen and the reports are the same whatever
// the locale: the program sets the user's locale for the terminal's character set, and a
// decimal-comma locale must change no figure.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/console.h"
#include "core/output.h"
#include "core/time_text.h"
#include "session/report.h"
#include "support/hundredths.h"
#include "support/scenario.h"

namespace tvx::test {
namespace {

// A German locale compiled into a folder of its own (no root needed), or none when the
// system cannot build one.
class CommaLocale : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/tvx-locale.XXXXXX";
        if (!mkdtemp(pattern)) return;
        folder_ = pattern;
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + folder_.string() + "/de_DE.UTF-8' >/dev/null 2>&1";
        built_ = std::system(command.c_str()) == 0;
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
    }
    void SetUp() override {
        if (!built_) GTEST_SKIP() << "localedef could not build de_DE.UTF-8";
        setenv("LOCPATH", folder_.c_str(), 1);
        if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr ||
            std::string(localeconv()->decimal_point) != ",")
            GTEST_SKIP() << "the de_DE.UTF-8 locale could not be set";
    }
    void TearDown() override {
        std::setlocale(LC_ALL, "C");
        unsetenv("LOCPATH");
    }
    // Runs `check` in the comma locale and again in the C locale.
    template <class F>
    void inBothLocales(F check) {
        {
            SCOPED_TRACE("de_DE.UTF-8");
            check();
        }
        std::setlocale(LC_ALL, "C");
        SCOPED_TRACE("C");
        check();
    }

private:
    static inline std::filesystem::path folder_;
    static inline bool built_ = false;
};

TEST_F(CommaLocale, AnswersAreReadWithTheDecimalPoint) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"0.8", 0.8},    {" 7.5 ", 7.5},          {"0,8", std::nullopt}, {"1,5", std::nullopt},
        {"-.25", -0.25}, {"+2.5e1", 25.0},        {"1.5D2", 150.0},      {"12.", 12.0},
        {"1e-400", 0.0}, {"1e400", std::nullopt}, {"3.4e38", 3.4e38},    {"0.1e-2", 0.001},
        {"", 0.0},       {"1.2.3", std::nullopt},
    };
    inBothLocales([&] {
        for (const auto& [line, expected] : cases)
            EXPECT_EQ(parseNumberAnswer(line), expected) << line;
    });
}

TEST_F(CommaLocale, AQuestionTakesAFraction) {
    inBothLocales([] {
        Scenario s;
        double got = -1;
        s.answer("0,8").answer("0.8");
        s.run([&](Context& c) {
            c.con.moveCursor(10, 4);
            got = c.con.askNumber("Enter track length in miles");
        });
        EXPECT_EQ(got, 0.8);
        EXPECT_NE(s.screen().find("Redo from start"), std::string::npos) << s.screen();
    });
}

TEST_F(CommaLocale, NumbersAndTimesAreWrittenWithTheDecimalPoint) {
    const std::pair<double, const char*> plain[] = {
        {0.5, " .5"},     {-3.25, "-3.25"},     {59.9, " 59.9"},       {2.0 / 3, " .6666667"},
        {1e20, " 1E+20"}, {1.5e-9, " 1.5E-09"}, {1234567, " 1234567"},
    };
    const std::pair<double, const char*> patterned[] = {
        {28.125, " 28.13"}, {0.8 / 48.3 * 3600, " 59.63"}, {-5.5, " -5.50"}, {0, "  0.00"},
        {1000, "%1000.00"},
    };
    inBothLocales([&] {
        for (const auto& [x, text] : plain) EXPECT_EQ(numberText(x), text) << x;
        for (const auto& [x, text] : patterned) EXPECT_EQ(usingText("###.##", x), text) << x;
        EXPECT_EQ(timeText(6530_h, 1), " 1:05.3");
        EXPECT_EQ(timeText(720550_h, 0), "120:05");
    });
}

TEST_F(CommaLocale, ReportIsTheSameByteForByte) {
    std::string comma;
    inBothLocales([&] {
        ReportText r;
        writeStatisticsBlock(r, "Kart", LapStatistics{6530_h + 6230_h + 7000_h, 6230_h, 7000_h, 3},
                             0.8, -1);
        EXPECT_NE(r.bytes().find("Fast lap speed =  46.23 mph\r\n"), std::string::npos)
            << r.bytes();
        if (comma.empty()) comma = r.bytes();
        else EXPECT_EQ(r.bytes(), comma);
    });
}

}  // namespace
}  // namespace tvx::test
