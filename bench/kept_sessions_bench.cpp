// Figures for a folder that keeps years of sessions: start-up (up to the units question, with
// nothing to bring back) with 5000 finished sessions kept and with none, side by side, and
// --sessions listing the 5000. Each kept session is a finished practice of 20 laps of three
// karts journaled by the program itself, kept under 5000 names; the "old journals" figures
// use the same journal without its summary line, as the previous version wrote it.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "shell/program.h"
#include "shell/recovery.h"
#include "shell/session_commands.h"
#include "store/journal_fixtures.h"
#include "store/journal_recorder.h"
#include "support/scenario.h"

namespace {

using namespace tvx;
using namespace tvx::test;

constexpr int kSessions = 5000;

// One finished practice, its journal's text.
std::string finishedPractice() {
    TempFolder temp;
    JournalStore store(temp / "torvanex");
    JournalRecorder recorder(store);
    Scenario s{secs(36000)};
    s.ctx.events = &recorder;
    s.keys().setObserver(&recorder);
    s.answer("i").press('2').press('9');
    s.at(secs(36010)).press(F9);
    for (int lap = 0; lap <= 20; ++lap) {
        for (int kart = 1; kart <= 3; ++kart)
            s.at(secs(36011 + 61.3 * lap + kart * 0.37)).press(keys::F(kart));
    }
    s.at(secs(37400)).press(F10).at(secs(37401)).press(ESC).answer("y");
    s.runMenu(programActions());
    s.keys().setObserver(nullptr);
    return readFile(store.list().at(0).path);
}

// Without the line that ends a finished journal of this version, if there is one.
std::string withoutSummary(std::string text) {
    std::size_t last = text.rfind('\n', text.size() - 2);
    if (text.compare(last + 1, 8, "summary ") == 0) text.resize(last + 1);
    return text;
}

struct KeptFolder {
    TempFolder temp;
    StateFolder folder{temp / "torvanex", {}};
    // This version keeps finished journals in the folder's finished/; the previous version
    // kept them beside the others.
    KeptFolder(int count, const std::string& journal, bool old) {
        JournalStore make(folder.path);  // the folder, as the program makes it
        for (int n = 0; n < count; ++n) {
            // One a minute from 2020-01-01 on.
            const int day = n / 1440, minute = n % 1440;
            char id[32];
            std::snprintf(id, sizeof id, "2020-%02d-%02d_%02d-%02d-00", 1 + day / 28, 1 + day % 28,
                          minute / 60, minute % 60);
            writeFile(folder.path + (old ? "/" : "/finished/") + id + ".tvj", journal);
        }
    }
};

const std::string& journal(bool old) {
    static const std::string current = finishedPractice();
    static const std::string previous = withoutSummary(current);
    return old ? previous : current;
}

void BM_StartUpWithKeptSessions(benchmark::State& bm) {
    const bool old = bm.range(1) != 0;
    KeptFolder kept(static_cast<int>(bm.range(0)), journal(old), old);
    for ([[maybe_unused]] auto _ : bm) {
        // The previous version's journals as it left them: each start-up meets them anew (the
        // first one moves them where this version keeps finished journals).
        if (old) {
            bm.PauseTiming();
            for (const auto& e :
                 std::filesystem::directory_iterator(kept.folder.path + "/finished"))
                std::filesystem::rename(e.path(),
                                        kept.folder.path + "/" + e.path().filename().string());
            bm.ResumeTiming();
        }
        Scenario s{secs(50000)};
        ClockFrame frame{s.term};
        Console con{frame};
        SessionState state;
        Context ctx{state, con};
        // Up to the units question's first wait, where the script ends.
        s.run([&](Context&) { runJournaledProgram(ctx, programActions(), kept.folder, &frame); });
        if (con.page().text(10, 1, 10) != "  ENTER 'm") bm.SkipWithError("no units question");
    }
}
BENCHMARK(BM_StartUpWithKeptSessions)
    ->ArgNames({"kept", "old"})
    ->Args({0, 0})
    ->Args({kSessions, 0})
    ->Args({kSessions, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_ListKeptSessions(benchmark::State& bm) {
    KeptFolder kept(kSessions, journal(bm.range(0) != 0), bm.range(0) != 0);
    for ([[maybe_unused]] auto _ : bm) {
        CommandLine listed = listSessions(kept.folder);
        if (listed.exitStatus != 0) bm.SkipWithError("the listing failed");
        benchmark::DoNotOptimize(listed.text);
    }
}
BENCHMARK(BM_ListKeptSessions)
    ->ArgNames({"old"})
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
