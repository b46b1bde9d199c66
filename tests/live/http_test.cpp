// The live server over HTTP on 127.0.0.1: its answers, what it refuses, its limits, and a
// journal followed while it is written, torn and damaged.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <vector>

#include "live/live_fixtures.h"
#include "support/hundredths.h"

namespace tvx::test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr Hundredths kStart{3600000};  // 10:00:00.00

// Readings of the laps' F1 presses: laps of 61.37, 60.93 (the best) and 62.05 s.
const Hundredths kRounds[] = {kStart + 100_h + 6137_h, kStart + 100_h + 12230_h,
                              kStart + 100_h + 18435_h};

json jsonOf(const Reply& r) { return json::parse(r.body, nullptr, false); }

// A state folder with one finished race and one being timed, and the server on it.
struct LiveTest : ::testing::Test {
    TempFolder temp;
    std::string folder = temp / "torvanex";
    std::optional<TimedRace> kept, timing;
    std::unique_ptr<RunningService> server;

    void startServer(ServerLimits limits = {}) {
        server = std::make_unique<RunningService>(folder, limits);
        ASSERT_EQ(server->problem(), "");
    }
    void keepFinishedRace() {
        kept.emplace(folder, kStart - Hundredths{360000});
        for (Hundredths at : kRounds) kept->round(at - Hundredths{360000});
        kept->finish();
    }
    json live() { return jsonOf(request(server->port(), "GET", "/api/live")); }
};

TEST_F(LiveTest, EndpointsServeTheKeptSessionsNewestFirstAndTheOneBeingTimed) {
    keepFinishedRace();
    timing.emplace(folder, kStart);
    timing->round(kRounds[0]);
    startServer();
    const unsigned port = server->port();

    const Reply page = request(port, "GET", "/");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
    // Its script and style by addresses relative to its own, so that a path prefix works.
    EXPECT_NE(page.body.find("src=\"page.js\""), std::string::npos);
    EXPECT_NE(page.body.find("href=\"page.css\""), std::string::npos);
    for (const char* asset : {"/page.js", "/page.css"})
        EXPECT_EQ(request(port, "GET", asset).status, 200) << asset;
    const Reply head = request(port, "HEAD", "/");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, "");

    const json sessions = jsonOf(request(port, "GET", "/api/sessions"))["sessions"];
    ASSERT_EQ(sessions.size(), 2u);
    EXPECT_EQ(sessions[0]["id"], "2026-12-23_10-00-00");
    EXPECT_EQ(sessions[0]["state"], "timing");
    EXPECT_EQ(sessions[1]["id"], "2026-12-23_09-00-00");
    EXPECT_EQ(sessions[1]["state"], "finished");
    EXPECT_EQ(sessions[1]["karts"][0], json({{"kart", 1}, {"name", "Leader"}, {"laps", 3}}));

    // Every lap of the kept race, with its best marked and the driver's gap to the leader.
    const json race = jsonOf(request(port, "GET", "/api/sessions/2026-12-23_09-00-00"));
    const json& leader = race["karts"][0];
    EXPECT_EQ(leader["role"], "leader");
    ASSERT_EQ(leader["laps"].size(), 3u);
    EXPECT_EQ(leader["laps"][0]["time"], 6137);
    EXPECT_EQ(leader["laps"][1]["time"], 6093);
    EXPECT_EQ(leader["laps"][1]["text"], "1:00.9");
    EXPECT_EQ(leader["bestLap"], 2);
    EXPECT_EQ(leader["best"]["time"], 6093);
    EXPECT_EQ(leader["average"]["time"], (6137 + 6093 + 6205) / 3);
    EXPECT_EQ(race["karts"][1]["role"], "driver");
    EXPECT_EQ(race["karts"][1]["last"]["split"], 153);
    EXPECT_EQ(race["clock"]["running"], false);

    // The live one: the newest, being timed, its clock running as on the operator's screen.
    const json now = live();
    EXPECT_EQ(now["session"]["id"], "2026-12-23_10-00-00");
    EXPECT_EQ(now["session"]["karts"][0]["count"], 1);
    EXPECT_EQ(now["session"]["clock"]["running"], true);
    EXPECT_EQ(now["session"]["clock"]["greenFlag"], kStart.count());  // F9 starts the clock
    EXPECT_EQ(now["session"]["clock"]["length"], 270000);
    // INT((end - 10:01:02.37) / 61.37) + 1, the leader's one lap from F5 at 10:00:01.00.
    EXPECT_EQ(now["session"]["lapsRemaining"], "43");
}

TEST_F(LiveTest, CorrectionsShowAsTheOperatorMadeThem) {
    // A double press of the pursuer, undone with F6; the leader's second lap marked as not
    // counting (F8, N, its key).
    timing.emplace(folder, kStart);
    timing->round(kRounds[0]);
    timing->key(kRounds[0] + 300_h, keys::F(3));
    timing->key(kRounds[0] + 400_h, keys::F(6));
    timing->round(kRounds[1]);
    timing->key(kRounds[1] + 400_h, keys::F(8));
    timing->key(kRounds[1] + 450_h, "N");
    timing->key(kRounds[1] + 500_h, "1");
    startServer();
    const json karts = live()["session"]["karts"];
    const json& leader = karts[0];
    ASSERT_EQ(leader["laps"].size(), 2u);
    EXPECT_EQ(leader["laps"][0]["status"], "pressed");
    EXPECT_EQ(leader["laps"][1]["status"], "not counting");
    EXPECT_EQ(leader["last"]["time"], 6093);
    // The faster lap does not count: the best and the average are those of the first.
    EXPECT_EQ(leader["bestLap"], 1);
    EXPECT_EQ(leader["average"]["time"], 6137);
    EXPECT_EQ(karts[2]["count"], 2);  // the pursuer's double press is gone
}

TEST_F(LiveTest, TwoKartsOfOneNameStayTwoKarts) {
    // Two practice karts both named Ann: kart 1 three laps, kart 2 one slower lap.
    timing.emplace(folder, kStart, std::vector<std::string>{"Ann", "Ann"});
    for (const auto& [at, key] : std::vector<std::pair<Hundredths, int>>{{kStart + 100_h, 1},
                                                                         {kStart + 150_h, 2},
                                                                         {kStart + 6011_h, 1},
                                                                         {kStart + 6650_h, 2},
                                                                         {kStart + 11922_h, 1},
                                                                         {kStart + 17833_h, 1}})
        timing->key(at, keys::F(key));
    startServer();

    const json karts = live()["session"]["karts"];
    ASSERT_GE(karts.size(), 2u);
    const std::pair<int, std::vector<int>> expected[] = {{3, {5911, 5911, 5911}}, {1, {6500}}};
    for (std::size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(karts[k]["kart"], k + 1);
        EXPECT_EQ(karts[k]["name"], "Ann");
        EXPECT_EQ(karts[k]["count"], expected[k].first);
        std::vector<int> times;
        for (const json& lap : karts[k]["laps"]) times.push_back(lap["time"]);
        EXPECT_EQ(times, expected[k].second);
        EXPECT_EQ(karts[k]["best"]["time"], expected[k].second.front());
        EXPECT_EQ(karts[k]["average"]["time"], expected[k].second.front());
    }
    const json listed = jsonOf(request(server->port(), "GET", "/api/sessions"))["sessions"][0];
    EXPECT_EQ(listed["karts"][0], json({{"kart", 1}, {"name", "Ann"}, {"laps", 3}}));
    EXPECT_EQ(listed["karts"][1], json({{"kart", 2}, {"name", "Ann"}, {"laps", 1}}));
}

// A gzip body inflated; empty when it is not one.
std::string gunzipped(const std::string& bytes) {
    z_stream z{};
    if (inflateInit2(&z, 16 + 15) != Z_OK) return {};
    std::string out(bytes.size() * 20 + 1024, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&z, Z_FINISH);
    out.resize(out.size() - z.avail_out);
    inflateEnd(&z);
    return result == Z_STREAM_END && z.avail_in == 0 ? out : std::string();
}

TEST_F(LiveTest, TheSessionIsGzippedForAClientThatTakesGzip) {
    keepFinishedRace();
    timing.emplace(folder, kStart);
    for (Hundredths at : kRounds) timing->round(at);
    startServer();
    json plain = live();
    plain.erase("now");
    const std::pair<const char*, bool> cases[] = {
        {"Accept-Encoding: gzip\r\n", true},
        {"Accept-Encoding: deflate, gzip;q=0.5\r\n", true},
        {"Accept-Encoding: gzip;q=0\r\n", false},
        {"Accept-Encoding: br\r\n", false},
        {"", false},
    };
    for (const auto& [header, gzip] : cases) {
        SCOPED_TRACE(header);
        for (const std::string path : {"/api/live", "/api/sessions/2026-12-23_09-00-00"}) {
            SCOPED_TRACE(path);
            const Reply r = request(server->port(), "GET", path, header);
            ASSERT_EQ(r.status, 200);
            EXPECT_EQ(r.header("Content-Encoding"), gzip ? "gzip" : "");
            json body = json::parse(gzip ? gunzipped(r.body) : r.body, nullptr, false);
            ASSERT_FALSE(body.is_discarded());
            EXPECT_TRUE(body["now"].is_number());
            body.erase("now");
            if (path == "/api/live") EXPECT_EQ(body, plain);
            else EXPECT_EQ(body["karts"][0]["count"], 3);
        }
    }
}

TEST_F(LiveTest, OnlyGetAndHeadOfThePageAndTheListedSessionsAreAnswered) {
    keepFinishedRace();
    std::ofstream(folder + "/notes.txt") << "not served\n";
    startServer();
    struct Case {
        const char* method;
        const char* path;
        int status;
    };
    const Case cases[] = {
        {"POST", "/", 405},
        {"PUT", "/api/live", 405},
        {"DELETE", "/api/sessions/2026-12-23_09-00-00", 405},
        {"GET", "/../../etc/passwd", 404},
        {"GET", "/%2e%2e/%2e%2e/etc/passwd", 404},
        {"GET", "/notes.txt", 404},
        {"GET", "/api/sessions/2026-12-23_09-00-00.tvj", 404},
        {"GET", "/api/sessions/../notes", 404},
        {"GET", "/api/sessions/2026-12-23_09-00-01", 404},  // the form of an id, not listed
        {"GET", "/api/sessions/2026-12-23_09-00-00", 200},
        {"GET", "/page.js/", 404},
        {"GET", "/index.html", 404},
    };
    for (const Case& c : cases) {
        const Reply r = request(server->port(), c.method, c.path);
        EXPECT_EQ(r.status, c.status) << c.method << " " << c.path;
        if (c.status == 405) {
            EXPECT_EQ(r.header("Allow"), "GET, HEAD") << c.path;
        }
    }
    // A POST with a body is refused too, and its body is never read as anything.
    const Reply post = request(server->port(), "POST", "/api/live",
                               "Content-Length: 5\r\nContent-Type: text/plain\r\n\r\nhello");
    EXPECT_EQ(post.status, 405);
}

TEST_F(LiveTest, OversizedHeadersAreRefusedAndTheServerAnswersOthers) {
    ServerLimits limits;
    limits.connectionMemory = 8192;
    startServer(limits);
    const Reply big = request(server->port(), "GET", "/api/live",
                              "X-Filler: " + std::string(20000, 'a') + "\r\n");
    EXPECT_EQ(big.status, 431);  // Request Header Fields Too Large
    EXPECT_EQ(request(server->port(), "GET", "/api/live").status, 200);
}

TEST_F(LiveTest, ConnectionsBeyondTheLimitsAreClosedAndTheServerRecovers) {
    ServerLimits limits;
    limits.perAddress = 4;
    limits.connections = 8;
    // A connection its client closed in the middle of its head may keep its slot until the
    // head's deadline cuts it, when the library misses the close on a busy machine.
    limits.headDeadline = std::chrono::milliseconds(1000);
    startServer(limits);
    {
        // A client address holding its share of idle connections gets no more.
        std::vector<std::unique_ptr<Client>> held;
        for (int i = 0; i < 4; ++i) {
            held.push_back(std::make_unique<Client>(server->port()));
            held.back()->send("GET /api/live HTTP/1.1\r\n");  // a request never finished
        }
        Client refused(server->port());
        refused.send("GET /api/live HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_EQ(refused.reply(2000ms).status, 0);
    }
    // Those gone, it is answered again: within 5 s, as a loaded machine (the tests run side by
    // side) can hold the server's thread back for a second and more.
    Reply again;
    for (int tries = 0; tries < 250 && again.status != 200; ++tries) {
        again = request(server->port(), "GET", "/api/live");
        if (again.status != 200) std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(again.status, 200);
}

TEST_F(LiveTest, AStalledClientIsCutButAnEventStreamIsKeptAlive) {
    ServerLimits limits;
    limits.idleSeconds = 2;
    limits.keepAliveSeconds = 1;
    startServer(limits);
    Client stalled(server->port());
    stalled.send("GET /api/live HTTP/1.1\r\nHost: x\r\n");  // and then nothing
    Client stream(server->port());
    stream.send("GET /api/live/events HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(stream.readUntil("\n\n", 2000ms));
    EXPECT_TRUE(stalled.closedWithin(5000ms));
    // Open for twice the idle limit and more, the stream still gets its comments.
    const auto until = std::chrono::steady_clock::now() + 5s;
    int comments = 0;
    while (std::chrono::steady_clock::now() < until && comments < 10) {
        stream.received.clear();
        if (!stream.readUntil(":\n\n", 3000ms)) break;
        ++comments;
    }
    EXPECT_GE(comments, 4);
    EXPECT_FALSE(stream.closedWithin(10ms));
    EXPECT_EQ(request(server->port(), "GET", "/api/live").status, 200);
}

TEST_F(LiveTest, AHeadNotWholeByItsDeadlineIsCutHoweverSlowlyItArrives) {
    ServerLimits limits;
    limits.headDeadline = 1000ms;
    limits.idleSeconds = 5;  // neither client below is ever idle that long
    startServer(limits);
    Client silent(server->port()), trickling(server->port()), answered(server->port());
    trickling.send("GET /api/live HTTP/1.1\r\n");
    // A request answered keeps its connection, and its next head has the same deadline.
    answered.send("GET /api/live HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_EQ(answered.reply().status, 200);
    const auto began = std::chrono::steady_clock::now();
    bool trickleCut = false;
    for (int line = 0; line < 20 && !trickleCut; ++line) {  // a header line every 200 ms
        trickling.send("X-Line-" + std::to_string(line) + ": slow\r\n");
        trickleCut = trickling.closedWithin(200ms);
    }
    EXPECT_TRUE(trickleCut);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 2000ms);
    EXPECT_TRUE(silent.closedWithin(1000ms));
    EXPECT_TRUE(answered.closedWithin(1000ms));
    // An event stream, its head sent in time, outlives the deadline.
    Client stream(server->port());
    stream.send("GET /api/live/events HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(stream.readUntil("\n\n", 2000ms));
    EXPECT_FALSE(stream.closedWithin(1500ms));
    EXPECT_EQ(request(server->port(), "GET", "/api/live").status, 200);
}

constexpr const char* kStreamRequest = "GET /api/live/events HTTP/1.1\r\nHost: x\r\n\r\n";

TEST_F(LiveTest, EventStreamsHaveACapOfTheirOwnAndBeyondItAreToldWhenToComeBack) {
    ServerLimits limits;
    limits.streams = 3;
    limits.streamsPerAddress = 2;
    limits.retryAfterSeconds = 7;
    startServer(limits);
    struct Case {
        const char* from;
        int status;  // of a new stream from that address, the ones before it still open
    };
    const Case cases[] = {
        {"127.0.0.1", 200}, {"127.0.0.1", 200}, {"127.0.0.1", 503},  // its share is 2
        {"127.0.0.2", 200},                                          // 3 open in all
        {"127.0.0.3", 503},                                          // the cap
    };
    std::vector<std::unique_ptr<Client>> open;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        open.push_back(std::make_unique<Client>(server->port(), c.from));
        ASSERT_TRUE(open.back()->connected());
        open.back()->send(kStreamRequest);
        if (c.status == 200) {
            ASSERT_TRUE(open.back()->readUntil("\n\n", 2000ms));
            EXPECT_NE(open.back()->received.find("HTTP/1.1 200"), std::string::npos);
            continue;
        }
        const Reply refused = open.back()->reply();
        EXPECT_EQ(refused.status, 503);
        EXPECT_EQ(refused.header("Retry-After"), "7");
        EXPECT_EQ(jsonOf(refused)["error"], "too many event streams");
    }
    // HEAD says the same before a stream is tried; the page and the API answer all along.
    Client head(server->port(), "127.0.0.4");
    head.send("HEAD /api/live/events HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const Reply asked = head.reply();
    EXPECT_EQ(asked.status, 503);
    EXPECT_EQ(asked.header("Retry-After"), "7");
    for (const char* path : {"/", "/page.js", "/api/live", "/api/sessions"})
        EXPECT_EQ(request(server->port(), "GET", path).status, 200) << path;
}

TEST_F(LiveTest, AClosedStreamGivesItsPlaceBackAtOnce) {
    ServerLimits limits;
    limits.streams = 1;
    limits.keepAliveSeconds = 30;  // nothing is written to a waiting stream meanwhile
    startServer(limits);
    const auto began = std::chrono::steady_clock::now();
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        auto stream = std::make_unique<Client>(server->port());
        stream->send(kStreamRequest);
        ASSERT_TRUE(stream->readUntil("\n\n", 2000ms));
        EXPECT_NE(stream->received.find("HTTP/1.1 200"), std::string::npos);
        stream.reset();  // the page closed; the next one comes at once
        // The next is taken within moments (none ever waits for a write to find it gone).
        Reply next;
        for (int tries = 0; tries < 25; ++tries) {
            Client probe(server->port());
            probe.send("HEAD /api/live/events HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
            next = probe.reply();
            if (next.status == 200) break;
            std::this_thread::sleep_for(20ms);
        }
        ASSERT_EQ(next.status, 200);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - began, 5000ms);
}

// The number of the event in a stream's text, after `from`.
unsigned long long eventId(const std::string& text, std::size_t from = 0) {
    const std::size_t at = text.find("id: ", from);
    return at == std::string::npos ? 0 : std::stoull(text.substr(at + 4));
}

// The numbers of every event in a stream's text, in order.
std::vector<unsigned long long> eventIds(const std::string& text) {
    std::vector<unsigned long long> ids;
    for (std::size_t at = text.find("\nid: "); at != std::string::npos;
         at = text.find("\nid: ", at + 1))
        ids.push_back(std::stoull(text.substr(at + 5)));
    return ids;
}

TEST_F(LiveTest, EachJournaledPressReachesTheEventStreamsAtOnce) {
    timing.emplace(folder, kStart);
    startServer();
    Client a(server->port()), b(server->port());
    for (Client* c : {&a, &b}) c->send("GET /api/live/events HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(a.readUntil("\n\n", 2000ms));
    ASSERT_TRUE(b.readUntil("\n\n", 2000ms));
    EXPECT_NE(a.received.find("Content-Type: text/event-stream"), std::string::npos);
    const unsigned long long first = eventId(a.received);
    a.received.clear();
    b.received.clear();

    const auto pressed = std::chrono::steady_clock::now();
    timing->round(kRounds[0]);
    ASSERT_TRUE(a.readUntil("\"count\":1", 2000ms));
    const auto took = std::chrono::steady_clock::now() - pressed;
    ASSERT_TRUE(b.readUntil("\"count\":1", 2000ms));
    EXPECT_LT(took, 500ms);  // measured in bench/; here only a bound a loaded machine keeps
    std::printf("press to event: %.1f ms\n",
                std::chrono::duration<double, std::milli>(took).count());
    // Let the other presses of the round arrive, then take the latest number.
    std::this_thread::sleep_for(200ms);
    const unsigned long long latest = live()["event"];
    EXPECT_GT(latest, first);

    // Reconnecting with the latest number gets nothing until the next change; with an older
    // one, every event it missed at once, in order.
    Client current(server->port()), behind(server->port());
    current.send("GET /api/live/events HTTP/1.1\r\nHost: x\r\nLast-Event-ID: " +
                 std::to_string(latest) + "\r\n\r\n");
    behind.send("GET /api/live/events HTTP/1.1\r\nHost: x\r\nLast-Event-ID: " +
                std::to_string(first) + "\r\n\r\n");
    ASSERT_TRUE(behind.readUntil("event: clock", 2000ms));
    std::vector<unsigned long long> missed;
    for (unsigned long long id = first + 1; id <= latest; ++id) missed.push_back(id);
    EXPECT_EQ(eventIds(behind.received), missed);
    EXPECT_FALSE(current.readUntil("id: ", 300ms));
    // The page names the event it loaded in the address: the same.
    Client page(server->port());
    page.send("GET /api/live/events?since=" + std::to_string(latest) +
              " HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(page.readUntil("event: clock", 2000ms));
    EXPECT_TRUE(eventIds(page.received).empty());
    timing->round(kRounds[1]);
    ASSERT_TRUE(current.readUntil("\"count\":2", 2000ms));
    EXPECT_GT(eventId(current.received), latest);
    ASSERT_TRUE(page.readUntil("\"count\":2", 2000ms));
    EXPECT_EQ(eventIds(page.received).front(), latest + 1);
}

TEST_F(LiveTest, ATornOrDamagedJournalKeepsWhatReadsAndTheServerGoesOn) {
    timing.emplace(folder, kStart);
    timing->round(kRounds[0]);
    startServer();
    Client stream(server->port());
    stream.send("GET /api/live/events HTTP/1.1\r\nHost: x\r\n\r\n");
    ASSERT_TRUE(stream.readUntil("\"count\":1", 2000ms));
    const std::string path = timing->path();

    // A line being written (no line end yet): the laps before it stand, marked torn.
    std::ofstream(path, std::ios::app) << "key 99";
    ASSERT_TRUE(stream.readUntil("\"tornTail\":true", 2000ms));
    EXPECT_EQ(live()["session"]["karts"][0]["count"], 1);

    // A damaged line: the session says so, keeps what comes before it, and nothing else stops.
    std::ofstream(path, std::ios::app) << "99 garbage\n";
    ASSERT_TRUE(stream.readUntil("damaged: 1 line left out", 2000ms));
    EXPECT_NE(live()["session"]["problem"], nullptr);
    EXPECT_EQ(live()["session"]["karts"][0]["count"], 1);
    EXPECT_EQ(request(server->port(), "GET", "/api/sessions").status, 200);

    // The next session is followed as it begins.
    TimedRace next(folder, kStart + 100000_h);
    next.round(kStart + 100000_h + 6000_h);
    ASSERT_TRUE(stream.readUntil("2026-12-23_10-16-40", 2000ms));
    EXPECT_EQ(live()["session"]["id"], "2026-12-23_10-16-40");
}

}  // namespace
}  // namespace tvx::test
