// The publisher: updates go out in order by POST, a caller never waits for the endpoint, an
// endpoint that is down or too far behind is caught up, and its failure is said once. The
// endpoint is a small server of the test's own on 127.0.0.1.
#include "live/publisher.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tvx::test {
namespace {

using namespace std::chrono_literals;

// A publish endpoint: keeps each POST's event name and body, answers 201 after `delay`.
class Endpoint {
public:
    // On a port the system picks, or on `port` (to come back where it was).
    explicit Endpoint(unsigned port = 0) {
        // The socket is made here and handed to the daemon so that a fixed port can be taken
        // again: SO_REUSEADDR lets bind succeed while connections of an earlier endpoint on that
        // port still linger in TIME_WAIT.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(static_cast<std::uint16_t>(port));
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
            ::listen(fd, 16) != 0) {
            ::close(fd);
            // port_ stays 0 and daemon_ null, so the tests learn of a failed bind by checking
            // port(), and the destructor has no daemon to stop.
            return;
        }
        // With port 0 the system chooses while binding, so the real number has to be read back
        // from the socket; it comes in network order.
        socklen_t length = sizeof where;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&where), &length);
        port_ = ntohs(where.sin_port);
        // One internal thread serves the connections, so a handler that sleeps holds back the
        // requests behind it too. The port argument is 0 because the listening socket is given,
        // and the daemon closes that socket when it stops.
        daemon_ = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD, 0, nullptr, nullptr,
                                   &Endpoint::onRequest, this, MHD_OPTION_LISTEN_SOCKET, fd,
                                   MHD_OPTION_END);
    }
    ~Endpoint() {
        // Stopping joins the server's thread, so a handler still asleep in its delay is waited
        // for. It has to happen before the members go, since that thread uses mutex_ and posts_
        // through `this`.
        if (daemon_) MHD_stop_daemon(daemon_);
    }
    // The daemon keeps a raw pointer to this object, which a copy would not be registered under.
    Endpoint(const Endpoint&) = delete;
    Endpoint& operator=(const Endpoint&) = delete;

    unsigned port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/pub"; }
    // Set by the test's thread and read by the server's, once for each POST, after the POST has
    // been recorded.
    std::atomic<int> delayMs{0};

    struct Post {
        std::string name, body;
        bool operator==(const Post&) const = default;
    };
    std::vector<Post> posts() {
        // The copy is made under the lock, so a test can index its result while the server's
        // thread goes on appending.
        std::lock_guard lock(mutex_);
        return posts_;
    }
    // The path each POST went to, in the same order.
    std::vector<std::string> paths() {
        std::lock_guard lock(mutex_);
        return paths_;
    }
    // Waits (bounded) until `count` posts have come.
    std::vector<Post> awaitPosts(std::size_t count, std::chrono::milliseconds limit = 5000ms) {
        const auto until = std::chrono::steady_clock::now() + limit;
        // Polled every 10 ms. At the limit it returns whatever has come, which may be fewer than
        // `count`, so callers assert the size before they index.
        while (posts().size() < count && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(10ms);
        return posts();
    }

private:
    static MHD_Result onRequest(void* cls, MHD_Connection* connection, const char* path,
                                const char*, const char*, const char* data, std::size_t* size,
                                void** context) {
        // libmicrohttpd calls this several times for one request: first with a null *context, then
        // for each piece of the body, and last with *size 0. The string kept in *context carries
        // the body from call to call.
        auto& self = *static_cast<Endpoint*>(cls);
        auto* body = static_cast<std::string*>(*context);
        if (!body) {
            *context = new std::string;
            return MHD_YES;
        }
        // Setting *size to 0 reports the piece as wholly consumed; otherwise the daemon would
        // offer the same bytes again.
        if (*size) {
            body->append(data, *size);
            *size = 0;
            return MHD_YES;
        }
        const char* name =
            MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "X-EventSource-Event");
        {
            // Recorded before the delay and the answer, so awaitPosts can return while the
            // publisher is still waiting for its 201. Tests that need a POST under way rely on
            // this order. Name, body and path are added under one lock, which keeps posts_ and
            // paths_ in step.
            std::lock_guard lock(self.mutex_);
            self.posts_.push_back({name ? name : "", *body});
            self.paths_.emplace_back(path);
        }
        delete body;
        *context = nullptr;
        // Slept without the lock, so posts() and paths() still answer at once during a long delay.
        std::this_thread::sleep_for(std::chrono::milliseconds(self.delayMs.load()));
        MHD_Response* r = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
        const MHD_Result queued = MHD_queue_response(connection, 201, r);
        // Queueing takes its own reference to the response, so this gives up only the one held
        // here.
        MHD_destroy_response(r);
        return queued;
    }

    MHD_Daemon* daemon_ = nullptr;
    unsigned port_ = 0;
    std::mutex mutex_;
    std::vector<Post> posts_;
    std::vector<std::string> paths_;
};

// The body follows from the id alone, e.g. 3 gives {"event":3}, so a test can call this again to
// get the text it expects.
OutgoingEvent update(unsigned long long id) {
    return {id, "session", "{\"event\":" + std::to_string(id) + "}"};
}

// Said lines, kept for the test.
struct Said {
    std::mutex mutex;
    std::vector<std::string> lines;
    // The callable keeps a pointer to this object, so a Said must outlive the Publisher it is
    // given to; the tests declare it first, and it is therefore destroyed last.
    Publisher::Say say() {
        return [this](const std::string& line) {
            std::lock_guard lock(mutex);
            lines.push_back(line);
        };
    }
    std::vector<std::string> all() {
        std::lock_guard lock(mutex);
        return lines;
    }
};

// Short times let several retries fit into a test, while the 500 ms timeout stays above the 100
// and 200 ms delays used with it. A small `queue` brings on an overflow after a few updates.
PublisherLimits quick(std::size_t queue = 64) {
    PublisherLimits l;
    l.queue = queue;
    l.timeout = 500ms;
    l.retry = 50ms;
    return l;
}

TEST(Publisher, UpdatesGoInOrderAndASlowEndpointNeverHoldsUpTheCaller) {
    Endpoint endpoint;
    ASSERT_NE(endpoint.port(), 0u);
    endpoint.delayMs = 200;  // each POST answered slowly
    Said said;
    Publisher publisher(
        endpoint.url(), [] { return update(0); }, quick(), said.say());
    const auto began = std::chrono::steady_clock::now();
    for (unsigned long long id = 1; id <= 5; ++id) publisher.post(update(id));
    // Well under the one answer it would wait for if it held up the caller.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 150ms);
    // Five answers at 200 ms each take about a second, well inside the default limit of 5 s.
    const auto posts = endpoint.awaitPosts(5);
    ASSERT_EQ(posts.size(), 5u);
    for (unsigned long long id = 1; id <= 5; ++id)
        EXPECT_EQ(posts[id - 1], (Endpoint::Post{"session", update(id).data}));
    EXPECT_TRUE(said.all().empty());
}

TEST(Publisher, AnEndpointThatHangsDoesNotHoldUpItsEnd) {
    Endpoint endpoint;
    endpoint.delayMs = 3000;  // takes the POST, then answers after 3 s
    PublisherLimits limits;
    // Far longer than the 3 s answer, so a quick end cannot be put down to the request timing out.
    limits.timeout = 10s;
    auto publisher = std::make_unique<Publisher>(
        endpoint.url(), [] { return update(0); }, limits);
    publisher->post(update(1));
    // Makes sure the request has reached the endpoint and is waiting for its answer; without this
    // the publisher might be ended before it had sent anything.
    ASSERT_EQ(endpoint.awaitPosts(1).size(), 1u);
    const auto ending = std::chrono::steady_clock::now();
    // Only this destruction is timed. The endpoint's own destructor, which does wait for its
    // sleeping handler, runs after the measurement.
    publisher.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - ending, 1500ms);  // its answer is 3 s away
}

TEST(Publisher, AnEndpointThatIsDownIsSaidOnceAndCaughtUpWhenItIsBack) {
    unsigned port = 0;
    {
        // Its destructor closes the listening socket at the end of the block, so connections to
        // that port are then refused.
        Endpoint gone;  // a port free once it has gone
        port = gone.port();
    }
    Said said;
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/pub";
    Publisher publisher(
        url, [] { return update(0); }, quick(), said.say());
    for (unsigned long long id = 1; id <= 3; ++id) publisher.post(update(id));
    // Tried again and again, said once.
    const auto until = std::chrono::steady_clock::now() + 3s;
    while (publisher.counts().failures < 4 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    EXPECT_GE(publisher.counts().failures, 4u);
    // At least four failures have been counted by now, yet there is a single line.
    ASSERT_EQ(said.all().size(), 1u);
    EXPECT_NE(said.all()[0].find("cannot publish to " + url), std::string::npos) << said.all()[0];

    Endpoint back(port);
    // Fails here if something else has taken the port meanwhile, rather than later in a wait for
    // posts that cannot come.
    ASSERT_EQ(back.port(), port);
    publisher.post(update(4));
    const auto posts = back.awaitPosts(4);
    ASSERT_EQ(posts.size(), 4u);
    // Updates 1 to 3 were posted while nothing listened and must still arrive ahead of 4; four
    // updates fit easily in a queue of 64.
    for (unsigned long long id = 1; id <= 4; ++id) EXPECT_EQ(posts[id - 1].body, update(id).data);
    EXPECT_EQ(said.all().size(), 2u);
    EXPECT_EQ(said.all().back(), "publishing to " + url + " again");
}

TEST(Publisher, TooFarBehindItSendsTheWholeSessionOnceInPlaceOfWhatWaited) {
    unsigned port = 0;
    {
        Endpoint gone;
        port = gone.port();
    }
    // Atomic because the publisher may call the whole-session callback from another thread while
    // the loop below stores new values.
    std::atomic<unsigned long long> latest{0};
    Publisher publisher(
        "http://127.0.0.1:" + std::to_string(port) + "/pub",
        [&latest] {
            return OutgoingEvent{latest.load(), "session", "whole " + std::to_string(latest)};
        },
        quick(4));
    for (unsigned long long id = 1; id <= 10; ++id) {
        // Stored before the post, so a whole session made because of this update already includes
        // it.
        latest = id;
        publisher.post(update(id));
    }
    EXPECT_LE(publisher.counts().waiting, 4u);
    EXPECT_GE(publisher.counts().resyncs, 1u);
    Endpoint back(port);
    ASSERT_EQ(back.port(), port);
    // The whole session as it stands, then what came after it, and nothing older.
    auto posts = back.awaitPosts(1);
    ASSERT_GE(posts.size(), 1u);
    // Time for a stray older update to show itself; the count must still be 1 afterwards.
    std::this_thread::sleep_for(200ms);
    posts = back.posts();
    ASSERT_EQ(posts.size(), 1u);
    // "whole 10" rather than an earlier number: the text is of the session after all ten updates,
    // although room for four ran out before the tenth.
    EXPECT_EQ(posts[0], (Endpoint::Post{"session", "whole 10"}));
    latest = 11;
    publisher.post(update(11));
    posts = back.awaitPosts(2);
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[1].body, update(11).data);
}

TEST(Publisher, TheStateGoesToItsOwnChannelMadeWhenItGoesAndOnceForWhatAskedMeanwhile) {
    Endpoint endpoint;
    ASSERT_NE(endpoint.port(), 0u);
    endpoint.delayMs = 100;
    std::atomic<int> made{0};
    std::atomic<unsigned long long> latest{0};
    Publisher publisher(endpoint.url(), [] { return update(0); }, quick(), {},
                        {stateChannelUrl(endpoint.url()), [&] {
                             ++made;
                             return "state " + std::to_string(latest.load());
                         }});
    latest = 1;
    publisher.post(update(1));  // under way while the rest come
    // Update 1 is now recorded but its answer is 100 ms off, so everything the loop posts has to
    // wait behind it.
    ASSERT_EQ(endpoint.awaitPosts(1).size(), 1u);
    for (unsigned long long id = 2; id <= 4; ++id) {
        latest = id;
        publisher.post(update(id));
        publisher.postState();
    }
    // Ahead of the updates waiting, made as it went: the session as it stood then, once.
    const auto posts = endpoint.awaitPosts(5);
    std::this_thread::sleep_for(300ms);
    // Four updates and one state. The pause before this gives a second state, which three
    // postState calls might have caused, time to arrive.
    ASSERT_EQ(endpoint.posts().size(), 5u);
    EXPECT_EQ(made.load(), 1);
    EXPECT_EQ(posts[1].body, "state 4");
    EXPECT_EQ(endpoint.paths(),
              (std::vector<std::string>{"/pub", "/pub/state", "/pub", "/pub", "/pub"}));
    // Indexed by id, not id - 1, because the state took place 1: update 2 is at posts[2].
    for (unsigned long long id = 2; id <= 4; ++id) EXPECT_EQ(posts[id].body, update(id).data);
    EXPECT_EQ(publisher.counts().states, 1u);
    EXPECT_EQ(publisher.counts().sent, 4u);
}

TEST(Publisher, AnOverflowSendsTheStateAfterTheWholeSession) {
    unsigned port = 0;
    {
        Endpoint gone;
        port = gone.port();
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/pub";
    Publisher publisher(url,
                        [] {
                            return OutgoingEvent{9, "session", "whole"};
                        },
                        quick(2), {}, {stateChannelUrl(url), [] { return std::string("state"); }});
    // Nine updates overflow a queue of two. postState is never called here, so the state that
    // arrives was brought on by the overflow itself.
    for (unsigned long long id = 1; id <= 9; ++id) publisher.post(update(id));
    Endpoint back(port);
    ASSERT_EQ(back.port(), port);
    const auto posts = back.awaitPosts(2);
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].body, "whole");
    EXPECT_EQ(posts[1].body, "state");
    EXPECT_EQ(back.paths(), (std::vector<std::string>{"/pub", "/pub/state"}));
}

TEST(Publisher, TheStateChannelIsBesideTheUpdatesPath) {
    // "/state" extends the path, so it goes in front of any query or fragment: "/a/b?key=1"
    // becomes "/a/b/state?key=1", with the query kept whole.
    const std::pair<std::string, std::string> cases[] = {
        {"http://h/timing-publish", "http://h/timing-publish/state"},
        {"https://h:8443/a/b?key=1", "https://h:8443/a/b/state?key=1"},
        {"http://h/p#frag", "http://h/p/state#frag"},
    };
    for (const auto& [url, state] : cases) EXPECT_EQ(stateChannelUrl(url), state) << url;
}

}  // namespace
}  // namespace tvx::test
