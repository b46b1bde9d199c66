#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "core/error.h"
#include "live/live_feed.h"

struct MHD_Daemon;
struct MHD_Connection;

namespace tvx {

// The bounds that keep a flood or a stalled phone from stopping the page for the others. The
// budget: event streams have a cap of their own well under the connections, so ordinary
// requests always find room; every request's head has a deadline, so slow and silent
// clients give their place back; one address holds only its share of each.
struct ServerLimits {
    unsigned connections = 2000;                    // open at once, of every kind
    unsigned perAddress = 64;                       // open at once from one address; 0: any
    unsigned streams = 500;                         // event streams open at once
    unsigned streamsPerAddress = 32;                // event streams from one address; 0: any
    std::chrono::milliseconds headDeadline{10000};  // to send a request's line and headers
    unsigned idleSeconds = 15;             // a request that sends or reads nothing for this long
    std::size_t connectionMemory = 16384;  // per connection: the request line and headers
    unsigned keepAliveSeconds = 15;        // a comment on each event stream this often
    unsigned retryAfterSeconds = 5;        // said to an event stream refused for the cap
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

    struct Stream;      // one open event stream
    struct Connection;  // one open connection, as the server watches it
    // For the library's callbacks.
    const LiveFeed& feed() const { return feed_; }
    // Takes a new event stream from `connection`, or says why not (the cap is full).
    bool admitStream(Stream* stream, MHD_Connection* connection);
    void removeStream(Stream* stream);
    std::mutex& streamsMutex() { return mutex_; }
    bool stopping() const { return stopping_; }
    const ServerLimits& limits() const { return limits_; }
    // Whether an event stream from `connection` would be taken now.
    bool streamRoom(MHD_Connection* connection);
    void connectionOpened(MHD_Connection* connection, void** context);
    void connectionClosed(void* context);
    void headReceived(MHD_Connection* connection);
    void requestEnded(MHD_Connection* connection);

private:
    void wakeStreams(bool keepAlive);
    // The watcher's thread: cuts a connection whose head is late, and ends at once an event
    // stream whose client has gone (a suspended stream would not see it until its next write).
    void watch();
    void sweepDeadlines();

    const LiveFeed& feed_;
    ServerLimits limits_;
    MHD_Daemon* daemon_ = nullptr;
    unsigned port_ = 0;
    std::mutex mutex_;
    std::set<Stream*> streams_;
    std::map<std::string, unsigned> streamsFrom_;  // open event streams by client address
    std::map<unsigned long long, std::unique_ptr<Connection>> connections_;  // by number, from 1
    unsigned long long nextConnection_ = 0;
    bool stopping_ = false;
    int epoll_ = -1;   // the streams' sockets, for their client's close
    int wakeup_ = -1;  // ends the watcher
    std::thread watcher_;
};

}  // namespace tvx
