#include "live/live_feed.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace tvx {

namespace {

using nlohmann::json;

// A raw deflate stream of `bytes` (no header, no trailer), ended (`flush` Z_FINISH) or left
// open at a byte boundary (Z_FULL_FLUSH) so that another stream can follow it.
std::string deflated(std::string_view bytes, int flush) {
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, flush);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

// `prefix` then `rest` as one gzip member, `rest` given as its raw deflate stream (made once
// and kept): the prefix is compressed alone and flushed to a byte boundary, the kept stream
// follows, and the trailer's CRC covers both.
std::string gzipped(std::string_view prefix, std::string_view rest, std::string_view restDeflated) {
    static constexpr std::array<unsigned char, 10> kHeader = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 3};
    std::string out(kHeader.begin(), kHeader.end());
    out += deflated(prefix, Z_FULL_FLUSH);
    out += restDeflated;
    const auto crcOf = [](std::string_view b) {
        return crc32(0L, reinterpret_cast<const Bytef*>(b.data()), static_cast<uInt>(b.size()));
    };
    const uLong crc = crc32_combine(crcOf(prefix), crcOf(rest), static_cast<z_off_t>(rest.size()));
    const auto size = static_cast<std::uint32_t>(prefix.size() + rest.size());
    for (std::uint32_t v : {static_cast<std::uint32_t>(crc), size})
        for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
    return out;
}

Body bodyOf(const std::string& prefix, const std::string& rest, bool gzip,
            const std::string* restDeflated = nullptr) {
    if (!gzip) return {prefix + rest, {}};
    if (restDeflated) return {gzipped(prefix, rest, *restDeflated), "gzip"};
    return {gzipped(prefix, rest, deflated(rest, Z_FINISH)), "gzip"};
}

CalendarDate originOf(const LiveSession& s) { return {s.originYear, s.originMonth, s.originDay}; }

std::int64_t writtenMicros(const struct stat& st) {
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000 + st.st_mtim.tv_nsec / 1000;
}

}  // namespace

Hundredths LiveFeed::nowOf(const LiveSession& s) const {
    return clock_.now(originOf(s), s.lastReading, s.listing.writtenMicros);
}

Hundredths LiveFeed::nowOf(const Published& published) const {
    auto found = published.byId.find(published.liveId);
    return found == published.byId.end() ? Hundredths{} : nowOf(found->second->session());
}

namespace {}  // namespace

std::string sseFrame(const LiveEvent& event) {
    std::string frame;
    frame.reserve(event.data.size() + event.name.size() + 40);
    frame += "id: " + std::to_string(event.id) + "\nevent: " + event.name + "\ndata: ";
    frame += event.data;
    frame += "\n\n";
    return frame;
}

PublishedSession::PublishedSession(std::shared_ptr<const LiveSession> session)
    : session_(std::move(session)) {}

PublishedSession::~PublishedSession() = default;

const std::string& PublishedSession::text() const {
    std::call_once(made_, [this] { text_ = sessionJson(*session_).dump(); });
    return text_;
}

Published::Published() = default;
Published::~Published() = default;

const std::string& Published::liveText() const {
    std::call_once(made_, [this] {
        auto found = byId.find(liveId);
        liveText_ = "{\"event\":" + std::to_string(event) + ",\"session\":" +
                    (found == byId.end() ? std::string("null") : found->second->text()) + "}";
    });
    return liveText_;
}

const std::string& Published::liveDeflated() const {
    std::call_once(deflated_, [this] {
        liveDeflated_ = deflated(std::string_view(liveText()).substr(1), Z_FINISH);
    });
    return liveDeflated_;
}

LiveFeed::LiveFeed(SessionSource& source, LiveClock clock) : source_(source), clock_(clock) {}

LiveFeed::~LiveFeed() = default;

Status LiveFeed::start() {
    if (Status readable = source_.status(); !readable) return readable;
    watch_ = std::make_unique<FolderWatch>(source_.folder());
    if (watch_->fd() < 0) return Error{Fault::CannotWatchJournals, {}, std::strerror(errno), errno};
    // A folder not made yet (only the timing program makes it) is watched for from above.
    struct stat st {};
    if (!watch_->watching() && ::stat(source_.folder().c_str(), &st) == 0)
        return Error{Fault::CannotWatchFolder, source_.folder(), std::strerror(errno), errno};
    watch_->takeListChanged();
    relist();
    grow();
    publish();
    return {};
}

std::vector<std::shared_ptr<const LiveEvent>> LiveFeed::update() {
    watch_->drain();
    // A folder removed is watched for from above, and again once it is made anew.
    if (!watch_->watching()) watch_->retry();
    bool listAgain = watch_->takeListChanged();
    const std::set<std::string> appended = watch_->takeAppended();
    // A journal that grows but was listed as held by no one was caught as it was made (or
    // before a later run took it up again): the listing is made again to find its writer.
    for (const LiveListing& l : listing_)
        if (appended.contains(l.id) && !l.inUse && !l.finished) listAgain = true;
    if (listAgain) {
        relist();
    } else {
        for (const std::string& id : appended)
            if (id != growingId_ || !growing_) reload(id);
    }
    grow();
    return publish();
}

namespace {
// Whether the session of a listing entry is being timed, so that its replay is kept running.
bool beingTimed(const LiveListing& l) { return l.inUse && !l.finished && l.problem.empty(); }
}  // namespace

void LiveFeed::relist() {
    std::vector<LiveListing> listing = source_.list();
    std::map<std::string, Cached> cache;
    for (const LiveListing& l : listing) {
        auto found = cache_.find(l.id);
        const bool grown = growing_ && l.id == growingId_ && beingTimed(l);
        if (found != cache_.end() && (grown || (found->second.listing.bytes == l.bytes &&
                                                found->second.listing.finished == l.finished &&
                                                found->second.listing.inUse == l.inUse))) {
            found->second.listing = l;
            cache.insert(cache_.extract(found));
            continue;
        }
        // The one to be timed gets its replay from grow(), unless its replay cannot be kept.
        if (&l == &listing.front() && beingTimed(l) && l.id != cannotGrow_) continue;
        auto session = std::make_shared<const LiveSession>(source_.load(l));
        cache.emplace(l.id, Cached{l, std::make_shared<const PublishedSession>(session)});
    }
    listing_ = std::move(listing);
    cache_ = std::move(cache);
}

void LiveFeed::reload(const std::string& id) {
    auto entry = std::find_if(listing_.begin(), listing_.end(),
                              [&id](const LiveListing& l) { return l.id == id; });
    if (entry == listing_.end()) return;  // made after the last listing: its creation lists
    auto session = std::make_shared<const LiveSession>(source_.load(*entry));
    entry->finished = session->listing.finished;
    cache_[id] = Cached{*entry, std::make_shared<const PublishedSession>(session)};
}

void LiveFeed::grow() {
    const LiveListing* live = listing_.empty() ? nullptr : &listing_.front();
    if (growing_ && (!live || live->id != growingId_)) growing_.reset();
    if (!live) return;
    if (!beingTimed(*live) || live->id == cannotGrow_) {
        // No longer timed (a lost run): read whole, as any kept session.
        if (growing_) {
            growing_.reset();
            reload(live->id);
        }
        return;
    }
    const bool starting = !growing_;
    if (starting) {
        growing_ = std::make_unique<GrowingReplay>(source_.pathOf(*live), source_.replay());
        growingId_ = live->id;
    }
    const bool changed = growing_->update();
    if (!growing_->live() || !growing_->driver()) {
        // Finished, damaged, or not to be played on: read whole, as any kept session, which
        // also says why.
        if (!growing_->live()) {
            if (!growing_->tail().finished()) cannotGrow_ = live->id;
            growing_.reset();
        }
        if (!growing_ || !cache_.contains(live->id)) reload(live->id);
        return;
    }
    if (!changed && !starting && cache_.contains(live->id)) return;
    const JournalTail& tail = growing_->tail();
    LiveSession s;
    s.listing = *live;
    s.listing.format = tail.header()->format;
    s.originYear = tail.header()->origin.year;
    s.originMonth = tail.header()->origin.month;
    s.originDay = tail.header()->origin.day;
    s.start = tail.header()->start;
    s.lastReading = tail.lastReading();
    s.tornTail = tail.endsInPart();
    // The time its last key was written anchors the clock's frame to the timing program's;
    // a later line (a resume marker) may have been written long after its reading.
    s.listing.writtenMicros = 0;
    if (struct stat st{}; tail.endsInKey() && ::stat(tail.path().c_str(), &st) == 0)
        s.listing.writtenMicros = writtenMicros(st);
    SessionSource::takeReplay(s, *growing_->driver(), &growing_->laps());
    cache_[live->id] = Cached{*live, std::make_shared<const PublishedSession>(
                                         std::make_shared<const LiveSession>(std::move(s)))};
}

std::vector<std::shared_ptr<const LiveEvent>> LiveFeed::publish() {
    auto p = std::make_shared<Published>();
    json sessions = json::array();
    for (const LiveListing& l : listing_) {
        auto found = cache_.find(l.id);
        if (found == cache_.end()) continue;
        const LiveSession& s = found->second.published->session();
        json entry = listingJson(s.listing);
        if (!s.problem.empty()) entry["problem"] = s.problem;
        json karts = json::array();
        for (const SessionKart& k : s.karts)
            karts.push_back({{"kart", k.number}, {"name", k.name}, {"laps", k.laps.size()}});
        entry["karts"] = karts;
        sessions.push_back(std::move(entry));
        p->byId.emplace(l.id, found->second.published);
    }
    p->sessions = json{{"sessions", sessions}}.dump();
    p->liveId = listing_.empty() ? std::string() : listing_.front().id;

    std::shared_ptr<const PublishedSession> live;
    if (auto found = p->byId.find(p->liveId); found != p->byId.end()) live = found->second;
    std::shared_ptr<LiveEvent> made;
    if (event_ == 0 || p->liveId != lastLiveId_ || !live != !lastLive_) {
        // Another session (or the first): sent whole.
        p->event = ++event_;
        made = std::make_shared<LiveEvent>(LiveEvent{event_, "session", p->liveText()});
    } else if (live && live != lastLive_) {
        const LiveSession &before = lastLive_->session(), &after = live->session();
        if (before.karts.size() != after.karts.size()) {
            p->event = ++event_;
            made = std::make_shared<LiveEvent>(LiveEvent{event_, "session", p->liveText()});
        } else if (std::optional<json> change = sessionChange(before, after)) {
            (*change)["event"] = ++event_;
            (*change)["session"] = p->liveId;
            (*change)["now"] = nowOf(after).count();
            made = std::make_shared<LiveEvent>(LiveEvent{event_, "update", change->dump()});
        }
    }
    p->event = event_;
    lastLive_ = live;
    lastLiveId_ = p->liveId;
    std::vector<std::shared_ptr<const LiveEvent>> events;
    if (made) {
        recent_.push_back(made);
        if (recent_.size() > kRecentEvents) recent_.pop_front();
        events.push_back(made);
    }
    p->recent = recent_;
    std::lock_guard lock(mutex_);
    current_ = std::move(p);
    return events;
}

std::shared_ptr<const Published> LiveFeed::current() const {
    std::lock_guard lock(mutex_);
    return current_;
}

Body LiveFeed::liveBody(const Published& published, bool gzip) const {
    const std::string prefix = "{\"now\":" + std::to_string(nowOf(published).count()) + ",";
    const std::string& text = published.liveText();
    const std::string rest = text.substr(1);
    return bodyOf(prefix, rest, gzip, gzip ? &published.liveDeflated() : nullptr);
}

std::optional<Body> LiveFeed::sessionBody(const Published& published, const std::string& id,
                                          bool gzip) const {
    auto found = published.byId.find(id);
    if (found == published.byId.end()) return std::nullopt;
    const std::string prefix =
        "{\"now\":" + std::to_string(clock_.now(originOf(found->second->session())).count()) + ",";
    return bodyOf(prefix, found->second->text().substr(1), gzip);
}

std::string LiveFeed::framesAfter(const Published& published,
                                  std::optional<unsigned long long> after) const {
    if (after && *after == published.event) return {};
    const auto& recent = published.recent;
    if (after && *after < published.event && !recent.empty() && recent.front()->id <= *after + 1) {
        std::string frames;
        for (const auto& e : recent)
            if (e->id > *after) frames += sseFrame(*e);
        return frames;
    }
    return sseFrame({published.event, "session", published.liveText()});
}

std::string LiveFeed::clockFrame(const Published& published) const {
    return "event: clock\ndata: {\"now\":" + std::to_string(nowOf(published).count()) + "}\n\n";
}

}  // namespace tvx
