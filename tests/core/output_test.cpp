#include "core/output.h"

#include <gtest/gtest.h>

#include "session/report.h"

namespace tvx {
namespace {

TEST(NumberText, PlainForm) {
    const std::pair<double, const char*> cases[] = {
        {12, " 12"}, {0.5, " .5"},    {-3.25, "-3.25"},      {59.9, " 59.9"},
        {0, " 0"},   {12.3, " 12.3"}, {1234567, " 1234567"}, {2.0 / 3, " .6666667"},
        {4, " 4"},   {-0.05, "-.05"},
    };
    for (const auto& [x, text] : cases) EXPECT_EQ(numberText(x), text) << x;
}

TEST(UsingText, FillsTheNumericField) {
    struct Case {
        const char* pattern;
        double x;
        const char* text;
    };
    const Case cases[] = {
        {" ##", 7, "  7"},
        {" ##", 12, " 12"},
        {" ##", 123, " %123"},
        {" ##     ", 5, "  5     "},
        {"###.##", 45.678, " 45.68"},
        {"###.##", 0, "  0.00"},
        {"###.##", 1000, "%1000.00"},
        {"###.##", -5.5, " -5.50"},
        {"     Fast lap speed = ###.## mph", 0.8 / 48.3 * 3600, "     Fast lap speed =  59.63 mph"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(usingText(c.pattern, c.x), c.text) << c.pattern << " " << c.x;
}

TEST(UsingText, RoundsHalvesAwayFromZeroFromTheExactValue) {
    const std::pair<double, const char*> cases[] = {
        {28.125, " 28.13"},  // exactly a half
        {-28.125, "-28.13"},
        {0.125, "  0.13"},
        {0.375, "  0.38"},
        {2.675, "  2.67"},   // the double is 2.67499999...: below the half
        {1.005, "  1.00"},   // 1.00499999...
        {0.005, "  0.01"},   // 0.005000000000000000104...
        {-0.004, "  0.00"},  // no "-0.00"
        {99.995, "100.00"},  // 99.99500000000000454...: the carry adds a digit
        {1e20, "%100000000000000000000.00"},
    };
    for (const auto& [x, text] : cases) EXPECT_EQ(usingText("###.##", x), text) << x;
    const std::pair<double, const char*> whole[] = {
        {2.5, "  3"}, {-2.5, " -3"}, {0.5, "  1"}, {0.49, "  0"}};
    for (const auto& [x, text] : whole) EXPECT_EQ(usingText(" ##", x), text) << x;
}

TEST(ExactNumbers, DecimalValueIsTheNumberAsTyped) {
    // 0.7 is held as 0.69999999999999995559...; the decimal value is seven tenths again, so
    // seven tenths times 45 over 1.26 is exactly 25 and 0.7 / 89.6 h is exactly 28.125 / h.
    const std::pair<double, const char*> cases[] = {
        {0.7, "0.70000000000000000000"},
        {0.8, "0.80000000000000000000"},
        {1e-5, "0.00001000000000000000"},
        {123456.789, "123456.78900000000000000000"},
        {3e20, "300000000000000000000.00000000000000000000"},
    };
    for (const auto& [x, text] : cases) {
        EXPECT_EQ(roundedDigits(decimalValueOf(x), 20), text) << x;
        EXPECT_EQ(roundedDigits(exactValueOf(x), 0), roundedDigits(decimalValueOf(x), 0)) << x;
    }
    EXPECT_EQ(roundedDigits(exactValueOf(0.7), 20), "0.69999999999999995559");
    EXPECT_EQ(roundedDigits(exactValueOf(5e-324), 2), "0.00");
    EXPECT_EQ(roundedDigits(exactValueOf(1.7976931348623157e308), 0).size(), 309u);
    Ratio r = decimalValueOf(0.7);
    EXPECT_EQ(roundedDigits(r.times(360000).dividedBy(8960), 3), "28.125");
}

TEST(ReportText, ZonesAndLineEnds) {
    ReportText r;
    writeZoned(r, "abc");                 // to position 14
    writeZoned(r, std::string(14, 'x'));  // ends on a zone start: a full zone follows
    writeNumber(r, 28);
    writeLine(r, "");
    writeZoned(r, "");  // an empty item is a full zone
    writeLine(r, "|");
    EXPECT_EQ(r.bytes(), "abc" + std::string(11, ' ') + std::string(14, 'x') +
                             std::string(14, ' ') + " 28 \r\n" + std::string(14, ' ') + "|\r\n");
}

TEST(ReportText, ZonesCountCharactersOfUTF8) {
    ReportText r;
    for (const char* name : {"Lap Jörg Mül", "Lap Ελένη", "Lap Дмитрий", "Lap abc"})
        writeZoned(r, name);
    EXPECT_EQ(r.column(), 56);
    writeLine(r, "|");
    EXPECT_EQ(r.bytes(), "Lap Jörg Mül  Lap Ελένη     Lap Дмитрий   Lap abc       |\r\n");
}

}  // namespace
}  // namespace tvx
