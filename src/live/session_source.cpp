#include "live/session_source.h"

#include <sys/stat.h>

#include <algorithm>

#include "race/stint_panel.h"
#include "replay/replay_driver.h"
#include "replay/session_formats.h"
#include "replay/session_laps.h"
#include "session/session_screen.h"
#include "session/session_state.h"
#include "store/journal_format.h"
#include "store/journal_store.h"

namespace tvx {

namespace {

constexpr std::string_view kJournalSuffix = ".tvj";

// The own kart is the one the race names the driver; its stint figures are the stint panel's.
void takeOwnKart(LiveSession& out, const SessionState& s, const LapShape& shape) {
    const auto own = std::find_if(out.karts.begin(), out.karts.end(),
                                  [](const SessionKart& k) { return k.role == "driver"; });
    if (own == out.karts.end()) return;
    out.ownKart = own->number;
    // Its lap in progress began at its last lap's crossing, or at its first crossing.
    const auto& crossings = s.record.karts.at(static_cast<std::size_t>(own->number));
    if (!own->laps.empty()) out.ownLapStart = own->laps.back().crossing;
    else if (!crossings.empty()) out.ownLapStart = crossings.front().at;
    out.stintsShown = stintPanelShown(s);
    out.teamRules = s.teamRules;
    out.stops = s.record.stops;
    out.pitDriverChosen = s.pitDriverChosen;
    out.flag = ownFlag(s, shape);
}

}  // namespace

struct SessionSource::Store {
    explicit Store(const std::string& folder) : store(folder, StoreAccess::Read) {
        struct stat st {};
        if (::stat(folder.c_str(), &st) == 0) folderId = {st.st_dev, st.st_ino};
    }
    JournalStore store;
    std::pair<dev_t, ino_t> folderId{};  // of the folder it opened
};

void SessionSource::reopenIfMadeAgain() const {
    struct stat st {};
    if (::stat(folder_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    if (std::pair{st.st_dev, st.st_ino} != store_->folderId)
        store_ = std::make_unique<Store>(folder_);
}

SessionSource::SessionSource(std::string folder, Replay replay)
    : folder_(std::move(folder)), replay_(std::move(replay)) {
    store_ = std::make_unique<Store>(folder_);
}

SessionSource::~SessionSource() = default;

Status SessionSource::status() const {
    if (const auto& problem = store_->store.problem()) return *problem;
    return {};
}

bool SessionSource::isJournalName(const std::string& name) {
    return name.size() > kJournalSuffix.size() && name.ends_with(kJournalSuffix) &&
           isSessionId(std::string_view(name).substr(0, name.size() - kJournalSuffix.size()));
}

std::vector<LiveListing> SessionSource::list() const {
    reopenIfMadeAgain();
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
        if (s.unusable && s.problem) l.problem = "cannot be read: " + s.problem->text();
        if (s.bad && s.problem) l.problem = "unreadable: " + s.problem->text();
        struct stat st {};
        if (::stat(s.path.c_str(), &st) == 0) l.bytes = st.st_size;
        out.push_back(std::move(l));
    }
    return out;
}

std::string SessionSource::pathOf(const LiveListing& listing) const {
    // A finished session's journal is in the finished folder.
    return store_->store.pathOfId(listing.id)
        .value_or(folder_ + "/" + listing.id + std::string(kJournalSuffix));
}

LiveSession SessionSource::load(const LiveListing& listing) const {
    LiveSession out;
    out.listing = listing;
    out.listing.problem.clear();  // read afresh below
    const std::string path = pathOf(listing);
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) out.listing.bytes = st.st_size;
    Result<ParsedJournal> read = store_->store.load(path);
    if (!read) {
        out.problem = "unreadable: " + read.error().text();
        return out;
    }
    const ParsedJournal& journal = *read;
    out.listing.format = journal.header.format;
    out.listing.finished = journal.finished;
    out.originYear = journal.header.origin.year;
    out.originMonth = journal.header.origin.month;
    out.originDay = journal.header.origin.day;
    out.start = journal.header.start;
    out.lastReading = journal.lastReading;
    out.tornTail = journal.tornTail;
    // A damaged line ends the session there: what comes before it is shown, and the damage said.
    if (journal.damaged()) {
        out.problem = "damaged: " + std::to_string(journal.leftOutLines) +
                      (journal.leftOutLines == 1 ? " line" : " lines") + " left out (" +
                      journal.damage + ")";
    }

    takeReplay(out, *replay_.replay(journal));
    return out;
}

void SessionSource::takeReplay(LiveSession& out, const ReplayDriver& replay, const LapModel* laps) {
    if (!replay.status() || !replay.format()) {
        out.problem = "cannot be replayed: " + replay.status().error().text();
        return;
    }
    const SessionFormat& format = *replay.format();
    const SessionState& s = replay.reportState();
    out.formatWord = std::string(format.word);
    out.clockStarted = s.clockRunning != 0 && s.greenFlagTime != Hundredths{};
    out.greenFlag = s.greenFlagTime;
    out.length = s.raceLength;
    out.end = s.raceEndTime;
    // Laps remaining as the format's screen measures them.
    if (s.raceLength != Hundredths{}) out.lapsRemaining = format.lapsRemaining(s);
    out.intervalsPerLap = s.intervalsPerLap;

    out.karts = laps ? laps->karts : replay.laps().karts;
    takeOwnKart(out, s, format.laps());
}

}  // namespace tvx
