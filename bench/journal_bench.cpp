// Journal figures: the cost of one append as the screen pays it, appends made durable one by
// one, and reading back the journal of a 24-hour session.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "store/journal_file.h"
#include "store/journal_fixtures.h"
#include "store/journal_store.h"
#include "support/hundredths.h"

namespace {

using namespace tvx;

std::unique_ptr<JournalFile> scratchJournal(const test::TempFolder& folder) {
    std::string path = folder / "bench.tvj";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    return std::make_unique<JournalFile>(fd, path);
}

// What the timing screen waits for: the line is in the file, the flush runs in the background.
void BM_AppendKeyEvent(benchmark::State& bm) {
    test::TempFolder folder;
    auto file = scratchJournal(folder);
    Hundredths at = 5221400_h;
    for ([[maybe_unused]] auto _ : bm)
        file->appendEvent(JournalEvent::keyAt(at += 37_h, keys::F(1)));
    file->waitSynced(std::chrono::seconds(10));
}
BENCHMARK(BM_AppendKeyEvent)->Unit(benchmark::kMicrosecond);

// Each event written and flushed to the disk before the next: the durable rate.
void BM_AppendAndWaitForTheFlush(benchmark::State& bm) {
    test::TempFolder folder;
    auto file = scratchJournal(folder);
    Hundredths at = 5221400_h;
    for ([[maybe_unused]] auto _ : bm) {
        file->appendEvent(JournalEvent::keyAt(at += 37_h, keys::F(1)));
        if (!file->waitSynced(std::chrono::seconds(10))) bm.SkipWithError("no flush within 10 s");
    }
    bm.SetItemsProcessed(bm.iterations());
}
BENCHMARK(BM_AppendAndWaitForTheFlush)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 24-hour session: 1440 laps of about a minute in each of five columns.
std::string dayJournal() {
    JournalHeader header = test::raceHeader(Hundredths{std::chrono::hours{10}});
    header.format = "pract";
    std::vector<JournalEvent> events = {JournalEvent::keyAt(header.start, keys::F(9))};
    Hundredths now = header.start;
    for (int lap = 1; lap <= 1440; ++lap) {
        for (int kart = 1; kart <= 5; ++kart) {
            now += Hundredths{1180 + 7 * ((lap * kart) % 13)};
            events.push_back(JournalEvent::keyAt(now, keys::F(kart)));
        }
    }
    events.push_back(JournalEvent::keyAt(now + 500_h, keys::F(10)));
    return test::journalText(header, events);
}

void BM_ParseOf24HourJournal(benchmark::State& bm) {
    const std::string text = dayJournal();
    std::size_t events = 0;
    for ([[maybe_unused]] auto _ : bm) {
        JournalRead read = parseJournal(text);
        if (!read.journal) bm.SkipWithError(read.error.c_str());
        else events = read.journal->events.size();
        benchmark::DoNotOptimize(read);
    }
    bm.counters["bytes"] = static_cast<double>(text.size());
    bm.counters["events"] = static_cast<double>(events);
}
BENCHMARK(BM_ParseOf24HourJournal)->Unit(benchmark::kMillisecond);

void BM_LoadOf24HourJournalFromTheFolder(benchmark::State& bm) {
    test::TempFolder folder;
    JournalStore store(folder / "torvanex");
    const std::string path = folder / "torvanex/2026-12-23_10-00-00.tvj";
    test::writeFile(path, dayJournal());
    for ([[maybe_unused]] auto _ : bm) {
        Result<ParsedJournal> read = store.load(path);
        if (!read) bm.SkipWithError(read.error().text().c_str());
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_LoadOf24HourJournalFromTheFolder)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
