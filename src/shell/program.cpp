#include "shell/program.h"

#include "info/help_browser.h"
#include "info/info_pages.h"
#include "practice/car_identifiers.h"
#include "practice/practice_report.h"
#include "race/race_report.h"
#include "race/race_screen.h"
#include "session/report.h"
#include "split/split_report.h"
#include "split/split_setup.h"

namespace tvx {

namespace {

constexpr ReportWriter kReportWriters[] = {
    {"race", [](Context& ctx, TextSink& out) { writeRaceReportText(out, ctx.state); }},
    {"pract", [](Context& ctx, TextSink& out) { writePracticeReportText(out, ctx.state); }},
    {"split", [](Context& ctx, TextSink& out) { writeSplitReportText(out, ctx); }},
};

// Key 8: the file name question, then the format's report.
MenuActions::Action saveReportOf(std::string_view modeTag) {
    const ReportWriter* writer = reportWriterFor(modeTag);
    return [writer](Context& ctx) {
        saveReport(ctx, [&](TextSink& out) { writer->write(ctx, out); });
    };
}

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
    a.raceReport = saveReportOf("race");
    a.practiceReport = saveReportOf("pract");
    a.splitReport = saveReportOf("split");
    a.help = runHelpBrowser;
    a.about = showAbout;
    a.contact = showContact;
    a.registering = showRegistering;
    return a;
}

}  // namespace tvx
