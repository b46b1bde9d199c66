#include "live/session_source.h"

#include <sys/stat.h>

#include <algorithm>

#include "session/journal_format.h"
#include "session/journal_store.h"
#include "session/replay_driver.h"
#include "session/session_laps.h"
#include "session/session_screen.h"
#include "session/session_state.h"

namespace tvx {

namespace {

constexpr std::string_view kJournalSuffix = ".tvj";

// What the status line of row 24 is made from, at one key of the replay.
struct StatusFigures {
    std::string modeTag;
    int clockRunning = 0;
    int exitFlag = 0;
    Hundredths greenFlag{}, length{}, end{};
    std::optional<std::string> lapsRemaining;
    int intervalsPerLap = 0;
};

StatusFigures figuresOf(const SessionState& s) {
    StatusFigures f;
    f.modeTag = s.modeTag;
    f.clockRunning = s.clockRunning;
    f.exitFlag = s.exitRequested;
    f.greenFlag = s.greenFlagTime;
    f.length = s.raceLength;
    f.end = s.raceEndTime;
    f.intervalsPerLap = s.intervalsPerLap;
    // Each format measures laps remaining from column 1 as its screen does: the race and
    // practice from the running lap's start, the split format from the last completed lap.
    if (s.raceLength != Hundredths{}) {
        f.lapsRemaining =
            s.modeTag == "split"
                ? lapsRemainingText(s.raceEndTime, s.lapStart[1], s.firstLapStart,
                                    s.lapCount[1] - 1)
                : lapsRemainingText(s.raceEndTime, s.timerStart[1], s.firstLapStart, s.lapCount[1]);
    }
    return f;
}

}  // namespace

struct SessionSource::Store {
    explicit Store(const std::string& folder) : store(folder) {}
    JournalStore store;
};

SessionSource::SessionSource(std::string folder, Replay replay)
    : folder_(std::move(folder)), replay_(std::move(replay)) {
    store_ = std::make_unique<Store>(folder_);
    problem_ = store_->store.problem();
}

SessionSource::~SessionSource() = default;

bool SessionSource::isJournalName(const std::string& name) {
    return name.size() > kJournalSuffix.size() && name.ends_with(kJournalSuffix) &&
           isSessionId(std::string_view(name).substr(0, name.size() - kJournalSuffix.size()));
}

std::vector<LiveListing> SessionSource::list() const {
    std::vector<LiveListing> out;
    for (const SessionInfo& s : store_->store.list()) {
        LiveListing l;
        l.id = s.id;
        l.format = s.format;
        l.year = s.date.year;
        l.month = s.date.month;
        l.day = s.date.day;
        l.hour = s.hour;
        l.minute = s.minute;
        l.second = s.second;
        l.finished = s.finished;
        l.inUse = s.locked;
        if (s.bad) l.problem = "unreadable: " + s.badReason;
        struct stat st {};
        if (::stat(s.path.c_str(), &st) == 0) l.bytes = st.st_size;
        out.push_back(std::move(l));
    }
    return out;
}

LiveSession SessionSource::load(const LiveListing& listing) const {
    LiveSession out;
    out.listing = listing;
    out.listing.problem.clear();  // read afresh below
    const std::string path = folder_ + "/" + listing.id + std::string(kJournalSuffix);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) out.listing.bytes = st.st_size;
    JournalRead read = store_->store.load(path);
    if (!read.journal) {
        out.problem = "unreadable: " + read.error;
        return out;
    }
    const ParsedJournal& journal = *read.journal;
    out.listing.format = journal.header.format;
    out.listing.finished = journal.finished;
    out.formatWord = formatWord(journal.header.format);
    out.originYear = journal.header.origin.year;
    out.originMonth = journal.header.origin.month;
    out.originDay = journal.header.origin.day;
    out.start = journal.header.start;
    out.lastReading = journal.lastReading;
    out.tornTail = journal.tornTail;

    // The figures before the last key the replay gives (the F10 that ends its last stretch)
    // are those of the last journaled key: what the operator saw.
    LapWatcher watcher(journal.header.format);
    std::optional<StatusFigures> shown, latest;
    std::unique_ptr<ReplayDriver> replay =
        replay_(journal, [&watcher, &shown, &latest](const SessionState& s) {
            watcher.step(s);
            shown = std::move(latest);
            latest = figuresOf(s);
        });
    if (!replay->problem().empty()) {
        out.problem = "cannot be replayed: " + replay->problem();
        return out;
    }
    const StatusFigures figures = shown ? *shown : figuresOf(replay->state());
    out.clockStarted = figures.clockRunning != 0 && figures.greenFlag != Hundredths{};
    out.onTimingScreen = out.clockStarted && figures.exitFlag == 0 && !journal.finished;
    out.greenFlag = figures.greenFlag;
    out.length = figures.length;
    out.end = figures.end;
    out.lapsRemaining = figures.lapsRemaining;
    out.intervalsPerLap = replay->reportState().intervalsPerLap;

    for (const KartLaps& k : kartLaps(replay->reportState(), journal.header.format))
        out.karts.push_back(LiveKart{k.name, {}});
    for (const LapRow& row : watcher.rows()) {
        auto kart = std::find_if(out.karts.begin(), out.karts.end(),
                                 [&row](const LiveKart& k) { return k.name == row.kart; });
        if (kart == out.karts.end())
            kart = out.karts.insert(out.karts.end(), LiveKart{row.kart, {}});
        kart->laps.push_back(LiveLap{row.lap, row.lapTime, row.crossing, row.split, row.intervals});
    }
    return out;
}

}  // namespace tvx
