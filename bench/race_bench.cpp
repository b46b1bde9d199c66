// Race screen figures: one polling pass that scrolls a full table, and the report of a
// 24-hour race, built in memory and written to a file.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "core/safe_file.h"
#include "race/race_display.h"
#include "race/race_report.h"
#include "race/race_screen.h"
#include "session/corrections.h"
#include "session/report.h"
#include "session/session_screen.h"
#include "shell/main_menu.h"
#include "support/files.h"

namespace {

using namespace tvx;

// A terminal whose clock the benchmark sets and which never has a key.
class StillTerminal : public Terminal {
public:
    Hundredths now = std::chrono::hours{10};
    Hundredths clock() override { return now; }
    CalendarDate startDate() override { return {}; }
    std::optional<KeyText> waitKey(Hundredths) override { return std::nullopt; }
    void show(const Page&) override {}
};

// A folder of its own for the scratch file and the report, worked in while it lasts.
struct TempFolder {
    test::TempFolder folder{"tvx-bench"};
    test::WorkingDir here{folder.dir};
};

struct Race {
    StillTerminal term;
    Console con{term};
    SessionState state;
    Context ctx{state, con};

    // A race of `laps` leader laps of about a minute, every kart and split recorded.
    explicit Race(int laps) {
        storeStartUpValues(state);
        state.trackLength = 0.8;
        state.unitsSign = -1;
        startSession(ctx, FormatId::Race, 0);
        for (int kart : {1, 2, 3}) mark(kart);  // the all start
        for (int n = 1; n <= laps; ++n) {
            term.now += Hundredths{5900 + 13 * (n % 17)};
            mark(1);
            if (state.nextRow[1] == 24) scrollRaceTable(ctx);
            term.now += Hundredths{150};
            mark(2);
            term.now += Hundredths{120};
            mark(3);
        }
        state.maxLapsPractice = laps;
    }
    // A press of kart key 1..3 as the race screen takes it: into the record, then marked.
    void mark(int kart) {
        appendPress(state.timing, state.record, kart, term.now);
        markRaceKart(ctx, 2 * kart - 1);
    }
};

void BM_PollingPassThatScrollsTheTable(benchmark::State& bm) {
    TempFolder folder;
    Race race(1440);
    TimingScreen screen(race.ctx, FormatId::Race, {}, {});
    const TimingScreen::Pass pass = racePass(race.ctx, screen);
    for ([[maybe_unused]] auto _ : bm) {
        race.state.nextRow[1] = 24;             // the leader's latest lap on row 23: scroll
        race.state.lastTickTime -= Seconds{1};  // and the status line due as well
        pass.draw();
        benchmark::DoNotOptimize(pass.nextDue());
    }
}
BENCHMARK(BM_PollingPassThatScrollsTheTable);

constexpr int kDayLaps = 1450;  // a 24-hour race at about a minute a lap

void BM_ReportOf24HourRaceInMemory(benchmark::State& bm) {
    Race race(kDayLaps);
    std::size_t bytes = 0;
    for ([[maybe_unused]] auto _ : bm) {
        ReportText out;
        writeRaceReportText(out, race.state);
        bytes = out.bytes().size();
        benchmark::DoNotOptimize(out.bytes().data());
    }
    bm.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ReportOf24HourRaceInMemory)->Unit(benchmark::kMillisecond);

void BM_ReportOf24HourRaceToFile(benchmark::State& bm) {
    TempFolder folder;
    Race race(kDayLaps);
    for ([[maybe_unused]] auto _ : bm) {
        ReportText out;
        writeRaceReportText(out, race.state);
        Status saved = writeFileSafely("race24h.txt", out.bytes());
        if (!saved) bm.SkipWithError(saved.error().text().c_str());
    }
}
BENCHMARK(BM_ReportOf24HourRaceToFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
