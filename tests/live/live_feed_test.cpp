// The live feed on a state folder of the test's own: the session being timed replayed as its
// journal grows, each change one event that holds what changed, the events kept for a client
// that reconnects, a state folder removed and made again, and the clock's frame.
#include "live/live_feed.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>

#include "live/live_fixtures.h"
#include "support/hundredths.h"

namespace tvx::test {
namespace {

using keys::F;
using nlohmann::json;

constexpr Hundredths kStart{3600000};  // 10:00:00.00

// A change applied to the session as the page applies it: the session's figures, and each
// kart's laps from the first that changed, with its figures; the own kart's stints and drivers
// held when the update leaves them out.
void apply(json& session, const json& update) {
    const json was = session.value("ownKart", json());
    for (const auto& [key, value] : update["status"].items()) session[key] = value;
    json& own = session["ownKart"];
    if (own.is_object() && !own.contains("drivers")) {
        ASSERT_TRUE(was.is_object());
        own["stints"] = was["stints"];
        own["drivers"] = was["drivers"];
    }
    for (const json& k : update["karts"]) {
        auto kart = std::find_if(session["karts"].begin(), session["karts"].end(),
                                 [&k](const json& held) { return held["kart"] == k["kart"]; });
        ASSERT_NE(kart, session["karts"].end());
        json laps = json::array();
        const std::size_t from = k["from"];
        for (std::size_t i = 0; i < from && i < (*kart)["laps"].size(); ++i)
            laps.push_back((*kart)["laps"][i]);
        for (const json& lap : k["laps"]) laps.push_back(lap);
        for (const auto& [key, value] : k.items())
            if (key != "laps" && key != "from") (*kart)[key] = value;
        (*kart)["laps"] = laps;
    }
}

// The events of a server-sent stream's text, each as its id, name and data.
std::vector<LiveEvent> eventsOf(const std::string& frames) {
    std::vector<LiveEvent> out;
    for (std::size_t at = 0; at < frames.size();) {
        const std::size_t end = frames.find("\n\n", at);
        const std::string frame = frames.substr(at, end - at);
        at = end + 2;
        LiveEvent e;
        for (std::size_t line = 0; line < frame.size();) {
            std::size_t next = frame.find('\n', line);
            if (next == std::string::npos) next = frame.size();
            const std::string text = frame.substr(line, next - line);
            if (text.starts_with("id: ")) e.id = std::stoull(text.substr(4));
            if (text.starts_with("event: ")) e.name = text.substr(7);
            if (text.starts_with("data: ")) e.data = text.substr(6);
            line = next + 1;
        }
        out.push_back(e);
    }
    return out;
}

struct FeedTest : ::testing::Test {
    TempFolder temp;
    std::string folder = temp / "torvanex";
    std::optional<TimedRace> timing;
    std::unique_ptr<SessionSource> source;
    std::unique_ptr<LiveFeed> feed;
    json held;  // the live session as a page holds it, from the events alone

    void start() {
        source = std::make_unique<SessionSource>(folder, programReplay());
        feed = std::make_unique<LiveFeed>(*source);
        ASSERT_TRUE(feed->start());
        held = json::parse(feed->current()->liveText())["session"];
    }
    // Works in what the journal gained (its notifications are queued as it is written), and
    // applies the events to the session held; the events.
    std::vector<LiveEvent> update() {
        std::vector<LiveEvent> events;
        for (const auto& e : feed->update()) {
            const json data = json::parse(e->data);
            if (e->name == "session") held = data["session"];
            else apply(held, data);
            events.push_back(*e);
        }
        return events;
    }
    // The live session replayed whole from its journal, as a kept session is.
    json whole() {
        SessionSource fresh(folder, programReplay());
        const std::vector<LiveListing> listing = fresh.list();
        if (listing.empty()) return nullptr;
        return sessionJson(fresh.load(listing.front()));
    }
    json served() { return json::parse(feed->current()->liveText())["session"]; }
};

TEST_F(FeedTest, AnUpdateHoldsTheKartsThatChangedFromTheirFirstChangedLap) {
    timing.emplace(folder, kStart);
    start();
    const Hundredths t = kStart + 6137_h;
    struct Step {
        const char* what;
        std::vector<std::pair<Hundredths, KeyText>> keys;
        // Each kart in the update: its number, the first lap sent (from 0), how many laps
        // are sent, and its lap count then.
        std::vector<std::array<int, 4>> karts;
    };
    const Step steps[] = {
        {"the leader's lap", {{t, F(1)}}, {{1, 0, 1, 1}}},
        {"the driver's lap", {{t + 153_h, F(2)}}, {{2, 0, 1, 1}}},
        {"the pursuer's lap and a double press",
         {{t + 287_h, F(3)}, {t + 290_h, F(3)}},
         {{3, 0, 2, 2}}},
        {"the double press undone", {{t + 400_h, F(6)}}, {{3, 1, 0, 1}}},
        {"the leader's second lap", {{t + 6093_h, F(1)}}, {{1, 1, 1, 2}}},
        {"the leader's second lap not counting",
         {{t + 6200_h, F(8)}, {t + 6210_h, "N"}, {t + 6220_h, "1"}},
         {{1, 1, 1, 2}}},
        {"the leader's latest lap split in two",
         {{t + 6300_h, F(8)}, {t + 6310_h, "S"}, {t + 6320_h, "1"}},
         {{1, 1, 2, 3}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        for (const auto& [at, key] : step.keys) timing->key(at, key);
        const std::vector<LiveEvent> events = update();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].name, "update");
        const json data = json::parse(events[0].data);
        EXPECT_EQ(data["event"], events[0].id);
        EXPECT_EQ(data["session"], "2026-12-23_10-00-00");
        EXPECT_TRUE(data["status"].contains("clock"));
        EXPECT_FALSE(data["status"].contains("karts"));
        ASSERT_EQ(data["karts"].size(), step.karts.size()) << data.dump();
        for (std::size_t i = 0; i < step.karts.size(); ++i) {
            const json& k = data["karts"][i];
            EXPECT_EQ(k["kart"], step.karts[i][0]);
            EXPECT_EQ(k["from"], step.karts[i][1]);
            EXPECT_EQ(k["laps"].size(), static_cast<std::size_t>(step.karts[i][2]));
            EXPECT_EQ(k["count"], step.karts[i][3]);
        }
        // What the events built is the session as a whole replay has it.
        EXPECT_EQ(held, whole());
        EXPECT_EQ(served(), whole());
        // An update is small, whatever the session's length.
        EXPECT_LT(events[0].data.size(), 2048u);
    }
    EXPECT_EQ(held["karts"][0]["laps"][1]["status"], "estimated");
    // Nothing changed: no event.
    EXPECT_TRUE(update().empty());
}

TEST_F(FeedTest, TheKeptReplayReadsAsAWholeReplayAfterEveryLine) {
    // On each format: laps, corrections of every kind, a leave and a resume at the menu, a
    // save that fails and the next session: after each line the session served, and the one
    // the events built, read as the journal replayed whole. A word is typed and ended by Enter.
    struct Case {
        const char* format;
        std::function<void()> begin;
        std::vector<KeyText> keys;
    };
    const std::vector<Case> cases{
        {"race",
         [&] { timing.emplace(folder, kStart); },
         {F(1), F(2), F(3), F(1),  F(3), F(2), F(6), F(1), F(2), F(3),  F(8), "2",
          F(1), F(8), "S",  "1",   F(2), F(3), F(8), "N",  "3",  F(6),  F(8), "R",
          F(1), F(2), F(3), F(10), "1",  F(7), F(1), F(2), F(3), F(10), "8",  "/nowhere/x.txt"}},
        {"practice",
         [&] {
             timing.emplace(folder, kStart, std::vector<std::string>{"Blue", "Red"});
         },
         {F(1), F(2), F(5), F(1),  F(1), F(2), F(8), "D",  "1",  "0",   "\r", F(4),
          F(8), "5",  F(1), F(2),  F(8), "N",  "2",  F(3), F(1), F(8),  "S",  "1",
          F(6), F(8), "R",  F(10), "2",  "9",  F(7), F(1), F(2), F(10), "8",  "/nowhere/x.txt"}},
        {"split",
         [&] { timing.emplace(folder, kStart, TimedRace::Split{3}); },
         {F(1),
          F(2),
          F(1),
          F(1),
          F(2),
          F(1),
          F(1),
          F(8),
          "I",
          "1",
          "\r",
          "2",
          "\r",
          F(3),
          F(1),
          F(1),
          F(8),
          "D",
          "1",
          keys::extended(keys::kScanUp),
          "\r",
          F(2),
          F(6),
          F(8),
          "R",
          F(1),
          F(10),
          "8",
          "/nowhere/x.txt",
          "3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        std::filesystem::remove_all(folder);
        feed.reset();
        source.reset();
        timing.reset();
        c.begin();
        start();
        Hundredths at = kStart + 6000_h;
        for (const KeyText& key : c.keys) {
            SCOPED_TRACE(key);
            at += 1500_h;
            if (key.size() > 1 && key[0] != '\0') {
                for (char ch : key) timing->key(at, KeyText(1, ch));
                timing->key(at, keys::enter());
            } else {
                timing->key(at, key);
            }
            update();
            const json expected = whole();
            ASSERT_EQ(served(), expected);
            ASSERT_EQ(held, expected);
        }
        const json last = whole();
        EXPECT_EQ(last["formatWord"], c.format);
        EXPECT_FALSE(last["karts"][0]["laps"].empty());
    }
}

TEST_F(FeedTest, AClientThatReconnectsGetsWhatItMissedOrTheWholeSession) {
    timing.emplace(folder, kStart);
    start();
    // The session as it stood at each event, and the event that made it.
    std::map<unsigned long long, json> at = {{feed->current()->event, held}};
    const auto step = [&](const std::function<void()>& keys) {
        keys();
        for (const LiveEvent& e : update()) at[e.id] = held;
    };
    const Hundredths t = kStart + 6000_h;
    step([&] { timing->round(t); });
    step([&] { timing->round(t + 6100_h); });
    // A correction of an earlier lap, then the next session.
    step([&] {
        timing->key(t + 6500_h, F(8));
        timing->key(t + 6510_h, "N");
        timing->key(t + 6520_h, "1");
    });
    TimedRace next(folder, kStart + 100000_h);
    step([] {});
    step([&] { next.round(kStart + 106000_h); });
    ASSERT_GE(at.size(), 5u);

    const std::shared_ptr<const Published> now = feed->current();
    const json latest = served();
    EXPECT_EQ(latest["id"], "2026-12-23_10-16-40");
    for (const auto& [id, before] : at) {
        SCOPED_TRACE(id);
        const std::vector<LiveEvent> missed = eventsOf(feed->framesAfter(*now, id));
        if (id == now->event) {
            EXPECT_TRUE(missed.empty());
            continue;
        }
        // Every event after it, in order; applied, they give the session as it stands.
        ASSERT_EQ(missed.size(), now->event - id);
        json session = before;
        for (std::size_t i = 0; i < missed.size(); ++i) {
            EXPECT_EQ(missed[i].id, id + 1 + i);
            const json data = json::parse(missed[i].data);
            if (missed[i].name == "session") session = data["session"];
            else apply(session, data);
        }
        EXPECT_EQ(session, latest);
    }
    // None received, or a number this server never gave (it was started again): the whole
    // session as one event, with the latest number.
    for (std::optional<unsigned long long> id :
         {std::optional<unsigned long long>{}, std::optional<unsigned long long>{now->event + 7}}) {
        const std::vector<LiveEvent> whole = eventsOf(feed->framesAfter(*now, id));
        ASSERT_EQ(whole.size(), 1u);
        EXPECT_EQ(whole[0].name, "session");
        EXPECT_EQ(whole[0].id, now->event);
        EXPECT_EQ(json::parse(whole[0].data)["session"], latest);
    }
}

TEST_F(FeedTest, AClientTooFarBehindGetsTheWholeSession) {
    timing.emplace(folder, kStart);
    start();
    const unsigned long long first = feed->current()->event;
    Hundredths at = kStart + 6000_h;
    for (std::size_t n = 0; n <= LiveFeed::kRecentEvents; ++n) {
        timing->key(at += 3000_h, F(1));
        update();
    }
    const std::shared_ptr<const Published> now = feed->current();
    ASSERT_GT(now->event, first + LiveFeed::kRecentEvents);
    const std::vector<LiveEvent> sent = eventsOf(feed->framesAfter(*now, first));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "session");
    EXPECT_EQ(json::parse(sent[0].data)["session"], served());
    // One still within the kept events gets them alone.
    EXPECT_EQ(eventsOf(feed->framesAfter(*now, now->event - 3)).size(), 3u);
}

TEST_F(FeedTest, AStateFolderRemovedWhileTimingIsFollowedOnceItIsWrittenAgain) {
    timing.emplace(folder, kStart);
    timing->round(kStart + 6000_h);
    start();
    const std::string id = "2026-12-23_10-00-00";
    const std::string path = timing->path();
    const std::string text = readFile(path);
    std::filesystem::remove_all(folder);
    update();

    // The timing program's next press: the folder made again, the journal written anew whole,
    // the press after it.
    JournalStore store(folder);
    Result<JournalStore::Opened> again = store.createAgain(id, text, kStart + 6287_h);
    ASSERT_TRUE(again) << again.error().text();
    (void)again->file->appendEvent(JournalEvent::keyAt(kStart + 12100_h, F(1)));
    // Within a second the session is followed again, with the new lap.
    for (int round = 0; round < 20 && !(served() != nullptr && served()["karts"][0]["count"] == 2);
         ++round) {
        pollfd p{feed->fd(), POLLIN, 0};
        ::poll(&p, 1, 50);
        update();
    }
    const json session = served();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session["id"], id);
    EXPECT_EQ(session["state"], "timing");
    EXPECT_EQ(session["karts"][0]["count"], 2);
    EXPECT_EQ(held, session);
}

// The wall clock and elapsed time the clocks of a test read.
timespec gWall{};
std::int64_t gElapsed = 0;
timespec testWall() { return gWall; }
std::int64_t testElapsed() { return gElapsed; }

// Local time in Berlin for the test's span.
struct BerlinTime {
    std::optional<std::string> before;
    BerlinTime() {
        if (const char* tz = std::getenv("TZ")) before = tz;
        ::setenv("TZ", "Europe/Berlin", 1);
        ::tzset();
    }
    ~BerlinTime() {
        if (before) ::setenv("TZ", before->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }
};

TEST(LiveClock, ReadsTheTimingProgramsFrameOnTheDayTheClocksChange) {
    BerlinTime berlin;
    constexpr std::int64_t kSpring = 1806195600;  // 2027-03-28 03:00:00 CEST, just after 02:00 CET
    constexpr std::int64_t kDayBefore = 1806138000;  // 2027-03-27 10:00:00 CET
    constexpr std::int64_t kSecond = 1'000'000'000;
    struct Case {
        const char* what;
        std::int64_t serverStarted;  // the wall clock when the server started
        CalendarDate origin;
        std::int64_t later;  // seconds after the server's start
        // The journal's last key: its reading and the wall clock's second it was written.
        Hundredths lastReading;
        std::int64_t written;
        Hundredths expected;
    };
    const Case cases[] = {
        // The time of day at 03:00:00 is 10800 s, though 2 h have passed since midnight.
        {"both started after the change", kSpring, {2027, 3, 28}, 15, {}, 0, 1081500_h},
        {"the day before", kDayBefore, {2027, 3, 27}, 15, {}, 0, 3601500_h},
        {"a session that began the day before",
         kSpring,
         {2027, 3, 27},
         15,
         {},
         0,
         kHundredthsPerDay + 1081500_h},
        // The timing program started at 01:59:00, before the change; its key at 01:59:45
        // read 7185 s. The server started after: its frame stands an hour ahead.
        {"the timing program started before the change",
         kSpring + 5,
         {2027, 3, 28},
         0,
         718500_h,
         kSpring - 15,
         720500_h},
        {"a key written just now, in the same frame",
         kSpring,
         {2027, 3, 28},
         15,
         1081400_h,
         kSpring + 14,
         1081500_h},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gWall = {static_cast<time_t>(c.serverStarted), 0};
        gElapsed = 1000 * kSecond;
        const LiveClock clock(HostClock(testElapsed, testWall), testWall);
        gElapsed += c.later * kSecond;
        gWall.tv_sec += c.later;
        const std::int64_t written = c.written * 1'000'000;
        EXPECT_EQ(clock.now(c.origin, c.lastReading, written), c.expected);
    }
}

}  // namespace
}  // namespace tvx::test
