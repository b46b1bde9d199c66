#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "core/error.h"
#include "live/live_feed.h"

struct MHD_Daemon;
struct MHD_Connection;

namespace tvx {

// The bounds that keep a flood or a stalled phone from stopping the page for the others.
struct ServerLimits {
    unsigned connections = 256;            // open at once, event streams included
    unsigned perAddress = 32;              // open at once from one client address
    unsigned idleSeconds = 15;             // a request that sends or reads nothing for this long
    std::size_t connectionMemory = 16384;  // per connection: the request line and headers
    unsigned keepAliveSeconds = 15;        // a comment on each event stream this often
};

// The live page and its JSON over HTTP, on libmicrohttpd's own epoll thread. Answers GET
// and HEAD only, from the feed's current answers and the page compiled into the program:
// nothing a request says reaches a path, a command or a journal.
class HttpServer {
public:
    HttpServer(const LiveFeed& feed, ServerLimits limits);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and starts listening on a numeric IPv4 or IPv6 address.
    Status start(const std::string& address, unsigned port);
    unsigned port() const { return port_; }
    // The live session changed: every event stream gets the new event.
    void published();
    // Sends the keep-alive comment on every event stream.
    void keepAlive();
    // Ends the event streams and stops.
    void stop();

    struct Stream;  // one open event stream
    // For the library's callbacks.
    const LiveFeed& feed() const { return feed_; }
    void addStream(Stream* stream);
    void removeStream(Stream* stream);
    std::mutex& streamsMutex() { return mutex_; }
    bool stopping() const { return stopping_; }
    const ServerLimits& limits() const { return limits_; }

private:
    void wakeStreams(bool keepAlive);

    const LiveFeed& feed_;
    ServerLimits limits_;
    MHD_Daemon* daemon_ = nullptr;
    unsigned port_ = 0;
    std::mutex mutex_;
    std::set<Stream*> streams_;
    bool stopping_ = false;
};

}  // namespace tvx
