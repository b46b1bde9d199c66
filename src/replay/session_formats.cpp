#include "replay/session_formats.h"

#include <array>

#include "practice/car_identifiers.h"
#include "practice/practice_report.h"
#include "practice/practice_screen.h"
#include "race/race_report.h"
#include "race/race_screen.h"
#include "replay/session_laps.h"
#include "session/session_screen.h"
#include "split/split_display.h"
#include "split/split_report.h"
#include "split/split_screen.h"
#include "split/split_setup.h"
#include "store/format_names.h"

namespace tvx {

namespace {

// Constant: set before any code runs, so a start-up hook elsewhere may read it.
constexpr SessionFormat kFormats[] = {
    {FormatId::Race, "race", "race", '1', runRaceFormat, writeRaceReport,
     [](Context& ctx, TextSink& out) { writeRaceReportText(out, ctx.state); }, raceHtmlReport,
     raceLaps, 0, runningLapsRemaining},
    {FormatId::Practice, "pract", "practice", '2', runPracticeFormat, writePracticeReport,
     [](Context& ctx, TextSink& out) { writePracticeReportText(out, ctx.state); },
     practiceHtmlReport, practiceLaps, 0, runningLapsRemaining},
    // The split format counts the lap in progress.
    {FormatId::Split, "split", "split", '3', runSplitFormat, writeSplitReport,
     [](Context& ctx, TextSink& out) { writeSplitReportText(out, ctx); }, splitHtmlReport,
     splitLaps, 1, splitLapsRemaining},
};

std::vector<JournalSummary::Kart> summedKarts(const SessionState& state, std::string_view name) {
    std::vector<JournalSummary::Kart> karts;
    if (const SessionFormat* format = sessionFormat(name)) {
        for (KartLaps& k : kartLaps(state, *format)) karts.push_back({std::move(k.name), k.laps});
    }
    return karts;
}

}  // namespace

void useSessionFormats() {
    static const auto names = [] {
        std::array<std::string_view, std::size(kFormats)> all;
        for (std::size_t i = 0; i < all.size(); ++i) all[i] = kFormats[i].name;
        return all;
    }();
    useFormatNames({names, summedKarts});
}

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
