// Recovery figures: a 24-hour practice session (1440 laps of each of five karts) journaled by
// the program itself on the headless terminal, then the start-up of the next run from the
// journal's folder to the main menu (the folder read, the journal replayed, Y answered), and
// the replay alone. The journal's size is printed as a counter.
#include <benchmark/benchmark.h>

#include "shell/program.h"
#include "shell/recovery.h"
#include "store/journal_fixtures.h"
#include "store/journal_recorder.h"
#include "support/scenario.h"

namespace {

using namespace tvx;
using namespace tvx::test;

constexpr int kLaps = 1440, kKarts = 5;

// The lost run: its journal's text, read back from the folder.
struct DayJournal {
    TempFolder temp;
    StateFolder folder{temp / "torvanex", {}};
    std::string path, text;
    std::size_t laps = 0;

    DayJournal() {
        JournalStore store(folder.path);
        JournalRecorder recorder(store);
        Scenario s{secs(36000)};
        s.ctx.events = &recorder;
        s.keys().setObserver(&recorder);
        s.answer("i").press('6').answer("1500").press('2').press('9');
        s.at(secs(36010)).press(F9);
        Hundredths now = secs(36011);
        for (int kart = 1; kart <= kKarts; ++kart) s.at(now + kart * 37_h).press(keys::F(kart));
        for (int lap = 1; lap <= kLaps; ++lap) {
            for (int kart = 1; kart <= kKarts; ++kart) {
                s.at(now + Hundredths{lap * 5980 + kart * 37 + 7 * ((lap * kart) % 13)})
                    .press(keys::F(kart));
            }
        }
        s.runMenu(programActions());
        s.keys().setObserver(nullptr);
        for (int kart = 1; kart <= kKarts; ++kart)
            laps += static_cast<std::size_t>(s.state.lapCount[kart]);
        path = store.list().at(0).path;
        text = readFile(path);
    }
};

const DayJournal& day() {
    static const DayJournal journal;
    return journal;
}

void BM_StartUpThatRecoversA24HourSession(benchmark::State& bm) {
    const DayJournal& d = day();
    for ([[maybe_unused]] auto _ : bm) {
        bm.PauseTiming();
        writeFile(d.path, d.text);  // unfinished again, as the lost run left it
        Scenario s{secs(120000)};
        ClockFrame frame{s.term};
        Console con{frame};
        SessionState state;
        Context ctx{state, con};
        s.answer("y");
        bm.ResumeTiming();
        // Up to the main menu's first wait, where the script ends.
        s.run([&](Context&) { runJournaledProgram(ctx, programActions(), d.folder, &frame); });
        bm.PauseTiming();
        if (state.lapCount[1] != kLaps) bm.SkipWithError("the session did not come back");
        bm.ResumeTiming();
    }
    bm.counters["journal_bytes"] = static_cast<double>(d.text.size());
    bm.counters["laps"] = static_cast<double>(d.laps);
}
BENCHMARK(BM_StartUpThatRecoversA24HourSession)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReplayOfA24HourSession(benchmark::State& bm) {
    JournalRead read = parseJournal(day().text);
    if (!read.journal) {
        bm.SkipWithError(read.error.c_str());
        return;
    }
    for ([[maybe_unused]] auto _ : bm) {
        auto replay = replayJournal(*read.journal, programActions());
        if (!replay->status()) bm.SkipWithError(replay->status().error().text().c_str());
        benchmark::DoNotOptimize(replay->state().lapCount);
    }
    bm.counters["events"] = static_cast<double>(read.journal->events.size());
}
BENCHMARK(BM_ReplayOfA24HourSession)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
