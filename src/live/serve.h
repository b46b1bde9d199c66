#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "live/http_server.h"
#include "live/publisher.h"
#include "live/session_source.h"

namespace tvx {

struct ServeOptions {
    std::string folder;                 // the state folder
    std::optional<std::string> listen;  // ADDRESS[:PORT] of --listen
    ServerLimits limits;
    std::optional<std::string> publish;  // the publish endpoint of --publish
};

// The live views' server as one piece: the folder followed, the answers and the HTTP server.
class LiveService {
public:
    LiveService(const std::string& folder, const SessionSource::Replay& replay,
                ServerLimits limits);
    // Follows the folder and listens.
    Status start(const std::string& address, unsigned port);
    unsigned port() const { return server_.port(); }
    // Sends every update to a publish endpoint as well, from the next run on.
    void publishTo(const std::string& url, PublisherLimits limits = {}, Publisher::Say say = {});
    // Serves until `stopFd` is readable (a signal descriptor, an event descriptor).
    void run(int stopFd);
    const LiveFeed& feed() const { return feed_; }

    // Whoever takes each new event of the live session, in order, on the service's thread
    // (the HTTP server's event streams are the first). A sink must not wait.
    using Sink = std::function<void(const LiveEvent&)>;
    void addSink(Sink sink) { sinks_.push_back(std::move(sink)); }

private:
    SessionSource source_;
    LiveFeed feed_;
    HttpServer server_;
    ServerLimits limits_;
    std::vector<Sink> sinks_;
    std::unique_ptr<Publisher> publisher_;
    // The whole session goes to the state channel at most this often (and at once when a new
    // session starts): a viewer loads it and catches up from the events channel's buffer,
    // which holds much more than this much; the upload per update stays the small event.
    static constexpr std::chrono::seconds kStateEvery{30};
    void publishState();
    unsigned long long publishedEvent_ = 0;  // the last event sent to the endpoint
    unsigned long long stateEvent_ = 0;      // ...and the last as the state channel had it
    std::chrono::steady_clock::time_point nextState_{};
};

// torvanex --serve: follows the journals of the state folder and serves the live page until
// SIGINT or SIGTERM. Prints the page's address as its first line on standard output (and a
// QR code of it when that is a terminal). The exit status: 0 after a signal, 1 when it cannot
// start (an address that cannot be bound, a folder that cannot be followed), said in one line
// on standard error. With `publish`, every update also goes to that endpoint; its first
// failure is said in one line on standard error, and nothing waits for it.
int runServe(const ServeOptions& options, const SessionSource::Replay& replay);

}  // namespace tvx
