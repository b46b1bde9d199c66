#include "core/output.h"

#include <gtest/gtest.h>

#include "core/report.h"

namespace tvx {
namespace {

TEST(NumberText, PlainForm) {
    const std::pair<double, const char*> cases[] = {
        {12, " 12"}, {0.5, " .5"}, {-3.25, "-3.25"}, {59.9, " 59.9"}, {0, " 0"},
        {12.3, " 12.3"}, {1234567, " 1234567"}, {2.0 / 3, " .6666667"}, {4, " 4"}, {-0.05, "-.05"},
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
    for (const auto& c : cases) EXPECT_EQ(usingText(c.pattern, c.x), c.text) << c.pattern << " " << c.x;
}

TEST(ReportText, ZonesAndLineEnds) {
    ReportText r;
    writeZoned(r, "abc");                         // to position 14
    writeZoned(r, std::string(14, 'x'));          // ends on a zone start: a full zone follows
    writeNumber(r, 28);
    writeLine(r, "");
    writeZoned(r, "");                            // an empty item is a full zone
    writeLine(r, "|");
    EXPECT_EQ(r.bytes(), "abc" + std::string(11, ' ') + std::string(14, 'x') + std::string(14, ' ') +
                             " 28 \r\n" + std::string(14, ' ') + "|\r\n");
}

TEST(ReportText, ZonesCountCharactersOfUTF8) {
    ReportText r;
    for (const char* name : {"Lap Jörg Mül", "Lap Ελένη", "Lap Дмитрий", "Lap abc"}) writeZoned(r, name);
    EXPECT_EQ(r.column(), 56);
    writeLine(r, "|");
    EXPECT_EQ(r.bytes(), "Lap Jörg Mül  Lap Ελένη     Lap Дмитрий   Lap abc       |\r\n");
}

}  // namespace
}  // namespace tvx
