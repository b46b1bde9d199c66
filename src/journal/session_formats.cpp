/*
 * Ties each session format to the functions that run it, report on it and count its laps, in one
 * constant table; lookups hand out pointers into that table, which the caller must not free.
 */
#include "journal/session_formats.h"

#include "practice/car_identifiers.h"
#include "practice/practice_report.h"
#include "practice/practice_screen.h"
#include "race/race_report.h"
#include "race/race_screen.h"
#include "session/session_screen.h"
#include "split/split_display.h"
#include "split/split_report.h"
#include "split/split_screen.h"
#include "split/split_setup.h"

namespace tvx {

namespace {

// Initializers are positional, so their order must follow the fields of SessionFormat. The lambdas
// give the text reports one signature: race and practice need only ctx.state, split the whole
// context.
const SessionFormat kFormats[] = {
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

}  // namespace

std::span<const SessionFormat> sessionFormats() { return kFormats; }

// The match is exact; an unknown name gives null, to be checked before use.
const SessionFormat* sessionFormat(std::string_view name) {
    for (const SessionFormat& f : kFormats) {
        if (f.name == name) return &f;
    }
    return nullptr;
}

// Keys are characters, not numbers: '2' finds the practice entry, '4' gives null.
const SessionFormat* formatOfMenuKey(char key) {
    for (const SessionFormat& f : kFormats) {
        if (f.menuKey == key) return &f;
    }
    return nullptr;
}

}  // namespace tvx
