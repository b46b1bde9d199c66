#include "journal/session_formats.h"

#include "practice/car_identifiers.h"
#include "practice/practice_report.h"
#include "practice/practice_screen.h"
#include "race/race_report.h"
#include "race/race_screen.h"
#include "split/split_report.h"
#include "split/split_screen.h"
#include "split/split_setup.h"

namespace tvx {

namespace {

constexpr int kRaceColumns[] = {1, 3, 5};
constexpr std::string_view kRaceKarts[] = {"", "Leader", "", "Driver", "", "Pursuit"};
constexpr int kPracticeColumns[] = {1, 2, 3, 4, 5};
constexpr int kSplitColumns[] = {1, 2, 3};

const SessionFormat kFormats[] = {
    {FormatId::Race, "race", "race", '1', runRaceFormat, writeRaceReport,
     [](Context& ctx, TextSink& out) { writeRaceReportText(out, ctx.state); }, kRaceColumns,
     kRaceKarts, 0, LapColumns::Split, [](const SessionState&) { return raceTiming(); },
     [](Context& ctx) { return htmlReport(ctx, raceHtmlLayout(ctx.state)); }},
    {FormatId::Practice,
     "pract",
     "practice",
     '2',
     runPracticeFormat,
     writePracticeReport,
     [](Context& ctx, TextSink& out) { writePracticeReportText(out, ctx.state); },
     kPracticeColumns,
     {},
     0,
     LapColumns::None,
     [](const SessionState&) { return practiceTiming(); },
     [](Context& ctx) { return htmlReport(ctx, practiceHtmlLayout(ctx.state)); }},
    // The split format counts the lap in progress.
    {FormatId::Split,
     "split",
     "split",
     '3',
     runSplitFormat,
     writeSplitReport,
     [](Context& ctx, TextSink& out) { writeSplitReportText(out, ctx); },
     kSplitColumns,
     {},
     1,
     LapColumns::Intervals,
     splitTiming,
     [](Context& ctx) { return htmlReport(ctx, splitHtmlLayout(ctx.state)); }},
};

}  // namespace

std::span<const SessionFormat> sessionFormats() { return kFormats; }

const SessionFormat* sessionFormat(std::string_view name) {
    for (const SessionFormat& f : kFormats) {
        if (f.name == name) return &f;
    }
    return nullptr;
}

const SessionFormat* formatOfMenuKey(char key) {
    for (const SessionFormat& f : kFormats) {
        if (f.menuKey == key) return &f;
    }
    return nullptr;
}

}  // namespace tvx
