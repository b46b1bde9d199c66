#include "shell/program.h"

#include "info/help_browser.h"
#include "info/info_pages.h"
#include "practice/car_identifiers.h"
#include "practice/practice_report.h"
#include "race/race_report.h"
#include "race/race_screen.h"
#include "split/split_report.h"
#include "split/split_setup.h"

namespace tvx {

namespace {

constexpr ReportWriter kReportWriters[] = {
    {"race", [](Context& ctx, TextSink& out) { writeRaceReportText(out, ctx.state); },
     [](Context& ctx) { return htmlReport(ctx, raceHtmlLayout(ctx.state)); }},
    {"pract", [](Context& ctx, TextSink& out) { writePracticeReportText(out, ctx.state); },
     [](Context& ctx) { return htmlReport(ctx, practiceHtmlLayout(ctx.state)); }},
    {"split", [](Context& ctx, TextSink& out) { writeSplitReportText(out, ctx); },
     [](Context& ctx) { return htmlReport(ctx, splitHtmlLayout(ctx.state)); }},
};

}  // namespace

const ReportWriter* reportWriterFor(std::string_view modeTag) {
    for (const ReportWriter& w : kReportWriters) {
        if (w.modeTag == modeTag) return &w;
    }
    return nullptr;
}

MenuActions programActions() {
    MenuActions a;
    a.race = runRaceFormat;
    a.practice = runPracticeFormat;
    a.split = runSplitFormat;
    a.raceReport = writeRaceReport;
    a.practiceReport = writePracticeReport;
    a.splitReport = writeSplitReport;
    a.help = runHelpBrowser;
    a.about = showAbout;
    a.contact = showContact;
    a.registering = showRegistering;
    return a;
}

}  // namespace tvx
