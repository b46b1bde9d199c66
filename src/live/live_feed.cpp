#include "live/live_feed.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "live/live_json.h"

namespace tvx {

namespace {

constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO |
                                        IN_MOVED_FROM | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF;

nlohmann::json withNow(const PublishedSession& s) {
    nlohmann::json body = s.body;
    body["clock"]["now"] = readingNow(s.originYear, s.originMonth, s.originDay).count();
    return body;
}

}  // namespace

std::optional<std::string> sessionBody(const Published& published, const std::string& id) {
    auto found = published.byId.find(id);
    if (found == published.byId.end()) return std::nullopt;
    return withNow(*found->second).dump();
}

std::optional<std::string> liveBody(const Published& published) {
    nlohmann::json live = {{"event", published.event}, {"session", nullptr}};
    if (auto found = published.byId.find(published.liveId); found != published.byId.end())
        live["session"] = withNow(*found->second);
    return live.dump();
}

PublishedSession::PublishedSession(nlohmann::json json, int year, int month, int day)
    : body(std::move(json)), originYear(year), originMonth(month), originDay(day) {}

PublishedSession::~PublishedSession() = default;

LiveFeed::LiveFeed(SessionSource& source) : source_(source) {}

LiveFeed::~LiveFeed() {
    if (inotify_ >= 0) ::close(inotify_);
}

bool LiveFeed::watchFolder() {
    if (::inotify_add_watch(inotify_, source_.folder().c_str(), kFolderEvents | IN_ONLYDIR) >= 0) {
        if (above_ >= 0) ::inotify_rm_watch(inotify_, above_);
        above_ = -1;
        watching_ = true;
        return true;
    }
    if (errno != ENOENT) return false;
    // Not made yet (only the timing program makes it): the nearest folder above that is there
    // is watched, so that the folder is watched as soon as it is made.
    std::string above = source_.folder();
    for (;;) {
        const std::size_t slash = above.rfind('/');
        above = slash == 0 || slash == std::string::npos ? "/" : above.substr(0, slash);
        const int watch =
            ::inotify_add_watch(inotify_, above.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
        if (watch >= 0) {
            if (above_ >= 0 && above_ != watch) ::inotify_rm_watch(inotify_, above_);
            above_ = watch;
            return true;
        }
        if (above == "/") return false;
    }
}

Status LiveFeed::start() {
    if (Status readable = source_.status(); !readable) return readable;
    inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotify_ < 0) return Error{Fault::CannotWatchJournals, {}, std::strerror(errno), errno};
    if (!watchFolder())
        return Error{Fault::CannotWatchFolder, source_.folder(), std::strerror(errno), errno};
    relist();
    publish();
    return {};
}

bool LiveFeed::update() {
    bool listAgain = false;
    std::set<std::string> changed;
    alignas(inotify_event) std::array<char, 16384> buffer{};
    for (int reads = 0; reads < 64; ++reads) {
        const ssize_t n = ::read(inotify_, buffer.data(), buffer.size());
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            if (e->mask & IN_Q_OVERFLOW) {
                listAgain = true;
                continue;
            }
            if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                listAgain = true;
                continue;
            }
            const std::string name = e->len ? std::string(e->name) : std::string();
            if (!SessionSource::isJournalName(name)) continue;
            // Only a journal made, removed, renamed or closed changes the listing; a listing
            // takes a brief shared lock on every journal, so it is not made for each line.
            if (e->mask & (IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_CLOSE_WRITE))
                listAgain = true;
            else changed.insert(name.substr(0, name.size() - 4));
        }
    }
    // A folder made since: watched from now on, and listed.
    if (!watching_ && watchFolder() && watching_) listAgain = true;
    // A journal that grows but was listed as held by no one was caught as it was made,
    // before its writer locked it: the listing is made again to find its writer.
    for (const LiveListing& l : listing_)
        if (changed.contains(l.id) && !l.inUse && !l.finished) listAgain = true;
    if (listAgain) {
        relist();
    } else {
        if (changed.empty()) return false;
        for (const std::string& id : changed) reload(id);
    }
    const unsigned long long before = event_;
    publish();
    return event_ != before;
}

LiveFeed::Cached LiveFeed::built(LiveSession session) {
    auto published = std::make_shared<const PublishedSession>(
        sessionJson(session, Hundredths{}), session.originYear, session.originMonth,
        session.originDay);
    return Cached{std::move(session), std::move(published)};
}

void LiveFeed::relist() {
    std::vector<LiveListing> listing = source_.list();
    std::map<std::string, Cached> cache;
    for (const LiveListing& l : listing) {
        auto found = cache_.find(l.id);
        if (found != cache_.end() && found->second.session.listing.bytes == l.bytes &&
            found->second.session.listing.finished == l.finished &&
            found->second.session.listing.inUse == l.inUse) {
            cache.insert(cache_.extract(found));
            continue;
        }
        cache.emplace(l.id, built(source_.load(l)));
    }
    listing_ = std::move(listing);
    cache_ = std::move(cache);
}

void LiveFeed::reload(const std::string& id) {
    auto entry = std::find_if(listing_.begin(), listing_.end(),
                              [&id](const LiveListing& l) { return l.id == id; });
    if (entry == listing_.end()) return;  // made after the last listing: its creation lists
    Cached c = built(source_.load(*entry));
    entry->finished = c.session.listing.finished;
    cache_[id] = std::move(c);
}

void LiveFeed::publish() {
    auto p = std::make_shared<Published>();
    nlohmann::json sessions = nlohmann::json::array();
    for (const LiveListing& l : listing_) {
        auto found = cache_.find(l.id);
        if (found == cache_.end()) continue;
        const LiveSession& s = found->second.session;
        nlohmann::json entry = listingJson(s.listing);
        if (!s.problem.empty()) entry["problem"] = s.problem;
        nlohmann::json karts = nlohmann::json::array();
        for (const SessionKart& k : s.karts)
            karts.push_back({{"kart", k.number}, {"name", k.name}, {"laps", k.laps.size()}});
        entry["karts"] = karts;
        sessions.push_back(std::move(entry));
        p->byId.emplace(l.id, found->second.published);
    }
    p->sessions = nlohmann::json{{"sessions", sessions}}.dump();
    p->liveId = listing_.empty() ? std::string() : listing_.front().id;

    // A new event only when the live session reads differently.
    nlohmann::json live = nullptr;
    if (auto found = p->byId.find(p->liveId); found != p->byId.end()) live = found->second->body;
    // The clock's reading is filled in when served; it is no change of the session.
    if (event_ == 0 || live != lastLive_) {
        ++event_;
        lastLive_ = live;
    }
    p->event = event_;
    p->eventText = "id: " + std::to_string(event_) +
                   "\nevent: session\ndata: " + liveBody(*p).value_or("null") + "\n\n";
    std::lock_guard lock(mutex_);
    current_ = std::move(p);
}

std::shared_ptr<const Published> LiveFeed::current() const {
    std::lock_guard lock(mutex_);
    return current_;
}

}  // namespace tvx
