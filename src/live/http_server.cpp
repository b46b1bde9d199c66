#include "live/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

#include "live/page_assets.h"

namespace tvx {

using Clock = std::chrono::steady_clock;

struct HttpServer::Stream {
    HttpServer* server = nullptr;
    MHD_Connection* connection = nullptr;
    unsigned long long number = 0;           // its connection's
    std::string address;                     // its client's
    bool closing = false;                    // its client has gone: end it
    std::optional<unsigned long long> sent;  // the event last sent (or the client had)
    bool opened = false;                     // its first frames have been sent
    bool suspended = false;
    bool keepAliveDue = false;
    std::string pending;  // text not yet handed to the library
    std::size_t offset = 0;
};

struct HttpServer::Connection {
    int fd = -1;          // a duplicate of the socket, so that its number is never reused here
    std::string address;  // the client's, without its port
    Clock::time_point headSince;
    bool waitingHead = true;  // a request's line and headers are due
    Stream* stream = nullptr;
};

namespace {

constexpr std::string_view kApiSessions = "/api/sessions";
constexpr std::string_view kSessionsPrefix = "/api/sessions/";

MHD_Result answer(MHD_Connection* connection, unsigned status, std::string_view type,
                  std::string_view body, bool persistent = false, unsigned retryAfter = 0,
                  const std::string& encoding = {}) {
    MHD_Response* response = MHD_create_response_from_buffer(
        body.size(), const_cast<char*>(body.data()),
        persistent ? MHD_RESPMEM_PERSISTENT : MHD_RESPMEM_MUST_COPY);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, std::string(type).c_str());
    if (!encoding.empty())
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_ENCODING, encoding.c_str());
    MHD_add_response_header(response, MHD_HTTP_HEADER_VARY, "Accept-Encoding");
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    // The page's own script, style and API only: nothing from elsewhere.
    MHD_add_response_header(response, "Content-Security-Policy",
                            "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'");
    if (status == MHD_HTTP_METHOD_NOT_ALLOWED)
        MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
    if (retryAfter)
        MHD_add_response_header(response, MHD_HTTP_HEADER_RETRY_AFTER,
                                std::to_string(retryAfter).c_str());
    const MHD_Result queued = MHD_queue_response(connection, status, response);
    MHD_destroy_response(response);
    return queued;
}

MHD_Result problem(MHD_Connection* connection, unsigned status, std::string_view what) {
    const std::string body = nlohmann::json{{"error", what}}.dump();
    return answer(connection, status, "application/json", body);
}

// The event stream cap is full: the client is told when to try again.
MHD_Result streamsFull(HttpServer& server, MHD_Connection* connection) {
    const std::string body = nlohmann::json{{"error", "too many event streams"}}.dump();
    return answer(connection, MHD_HTTP_SERVICE_UNAVAILABLE, "application/json", body, false,
                  server.limits().retryAfterSeconds);
}

MHD_Result json(MHD_Connection* connection, const std::string& body) {
    return answer(connection, MHD_HTTP_OK, "application/json", body);
}

MHD_Result json(MHD_Connection* connection, const Body& body) {
    return answer(connection, MHD_HTTP_OK, "application/json", body.bytes, false, 0, body.encoding);
}

// Whether the client takes a gzip body: "gzip" among its Accept-Encoding, not with q=0.
bool acceptsGzip(MHD_Connection* connection) {
    const char* text =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_ACCEPT_ENCODING);
    if (!text) return false;
    std::string_view rest(text);
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const std::size_t semicolon = item.find(';');
        std::string_view coding = item.substr(0, semicolon);
        while (!coding.empty() && coding.front() == ' ') coding.remove_prefix(1);
        while (!coding.empty() && coding.back() == ' ') coding.remove_suffix(1);
        if (coding != "gzip") continue;
        if (semicolon == std::string_view::npos) return true;
        std::string_view q = item.substr(semicolon + 1);
        while (!q.empty() && q.front() == ' ') q.remove_prefix(1);
        return !(q.starts_with("q=0") && q.find_first_not_of("q=0.") == std::string_view::npos);
    }
    return false;
}

// The event last received, as the browser sends it on reconnecting, or else as the page
// names it in `since` (the event of the session it loaded); nothing when absent or not a
// number.
std::optional<unsigned long long> lastEventId(MHD_Connection* connection) {
    const char* text = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Last-Event-ID");
    if (!text) text = MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, "since");
    if (!text) return std::nullopt;
    const std::string_view word(text);
    unsigned long long id = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), id);
    if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return id;
}

ssize_t readStream(void* cls, std::uint64_t, char* buffer, std::size_t max) {
    auto* stream = static_cast<HttpServer::Stream*>(cls);
    HttpServer& server = *stream->server;
    std::lock_guard lock(server.streamsMutex());
    if (server.stopping()) return MHD_CONTENT_READER_END_OF_STREAM;
    if (stream->closing) return MHD_CONTENT_READER_END_WITH_ERROR;
    if (stream->offset >= stream->pending.size()) {
        stream->pending.clear();
        stream->offset = 0;
        std::shared_ptr<const Published> now = server.feed().current();
        if (now && (!stream->opened || now->event != stream->sent)) {
            // What the client has not had: the events it missed, or the session whole.
            stream->pending = server.feed().framesAfter(*now, stream->sent);
            // On opening, the clock as it reads now, for the figures the page counts on.
            if (!stream->opened) stream->pending += server.feed().clockFrame(*now);
            stream->sent = now->event;
            stream->opened = true;
        }
        if (stream->pending.empty() && stream->keepAliveDue) {
            stream->pending = ":\n\n";
        }
        stream->keepAliveDue = false;
        if (stream->pending.empty()) {
            stream->suspended = true;
            MHD_suspend_connection(stream->connection);
            return 0;
        }
    }
    const std::size_t n = std::min(max, stream->pending.size() - stream->offset);
    std::copy_n(stream->pending.data() + stream->offset, n, buffer);
    stream->offset += n;
    return static_cast<ssize_t>(n);
}

void freeStream(void* cls) {
    auto* stream = static_cast<HttpServer::Stream*>(cls);
    stream->server->removeStream(stream);
    delete stream;
}

MHD_Result openStream(HttpServer& server, MHD_Connection* connection) {
    auto* stream = new HttpServer::Stream;
    stream->server = &server;
    stream->connection = connection;
    stream->sent = lastEventId(connection);
    if (!server.admitStream(stream, connection)) {
        delete stream;
        return streamsFull(server, connection);
    }
    MHD_Response* response =
        MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 4096, readStream, stream, freeStream);
    if (!response) {
        server.removeStream(stream);
        delete stream;
        return MHD_NO;
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/event-stream");
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    // The idle limit holds for a stream too, but a stream that reads is never idle: it is
    // suspended (which stops its clock) while there is nothing to send, and it gets a comment
    // more often than the limit. One whose client stops reading is cut like any other.
    const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, response);
    MHD_destroy_response(response);
    return queued;
}

MHD_Result route(HttpServer& server, MHD_Connection* connection, std::string_view url, bool head) {
    for (const PageAsset& asset : pageAssets())
        if (url == asset.path)
            return answer(connection, MHD_HTTP_OK, asset.contentType, asset.bytes, true);
    std::shared_ptr<const Published> now = server.feed().current();
    if (!now) return problem(connection, MHD_HTTP_SERVICE_UNAVAILABLE, "not ready");
    if (url == kApiSessions) return json(connection, now->sessions);
    if (url == "/api/live")
        return json(connection, server.feed().liveBody(*now, acceptsGzip(connection)));
    if (url == "/api/live/events") {
        // HEAD says whether a stream would be taken now, and when to try again if not.
        if (head) {
            if (!server.streamRoom(connection)) return streamsFull(server, connection);
            return answer(connection, MHD_HTTP_OK, "text/event-stream", "");
        }
        return openStream(server, connection);
    }
    if (url.starts_with(kSessionsPrefix)) {
        // An id is only ever looked up in the listing.
        if (auto body = server.feed().sessionBody(
                *now, std::string(url.substr(kSessionsPrefix.size())), acceptsGzip(connection)))
            return json(connection, *body);
        return problem(connection, MHD_HTTP_NOT_FOUND, "no such session");
    }
    return problem(connection, MHD_HTTP_NOT_FOUND, "not found");
}

MHD_Result onRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                     const char*, const char*, std::size_t*, void**) {
    auto& server = *static_cast<HttpServer*>(cls);
    server.headReceived(connection);
    const std::string_view m(method);
    const bool head = m == MHD_HTTP_METHOD_HEAD;
    if (m != MHD_HTTP_METHOD_GET && !head)
        return problem(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "only GET and HEAD");
    return route(server, connection, url, head);
}

void onConnection(void* cls, MHD_Connection* connection, void** context,
                  MHD_ConnectionNotificationCode code) {
    auto& server = *static_cast<HttpServer*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) server.connectionOpened(connection, context);
    else server.connectionClosed(*context);
}

void onCompleted(void* cls, MHD_Connection* connection, void**, MHD_RequestTerminationCode) {
    static_cast<HttpServer*>(cls)->requestEnded(connection);
}

// The client's address without its port.
std::string peerAddress(int fd) {
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return {};
    char text[INET6_ADDRSTRLEN] = {};
    if (peer.ss_family == AF_INET6)
        ::inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&peer)->sin6_addr, text,
                    sizeof text);
    else ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&peer)->sin_addr, text, sizeof text);
    return text;
}

// The number a connection was given, kept as the library's context of its socket.
unsigned long long numberOf(void* context) { return reinterpret_cast<std::uintptr_t>(context); }

unsigned long long numberOf(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? numberOf(info->socket_context) : 0;
}

// The address as a socket address, for a numeric IPv4 or IPv6 address only.
std::optional<sockaddr_storage> socketAddress(const std::string& address, unsigned port,
                                              socklen_t& length) {
    sockaddr_storage storage{};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (::inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<std::uint16_t>(port));
        length = sizeof(sockaddr_in);
        return storage;
    }
    if (::inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<std::uint16_t>(port));
        length = sizeof(sockaddr_in6);
        return storage;
    }
    return std::nullopt;
}

}  // namespace

HttpServer::HttpServer(const LiveFeed& feed, ServerLimits limits) : feed_(feed), limits_(limits) {}

HttpServer::~HttpServer() { stop(); }

namespace {

// Room for every connection the limits allow, each with the watcher's duplicate of its
// socket: the soft limit on open files raised as far as the hard one lets it, and the
// connections cut down to what fits when that is not enough.
unsigned connectionsThatFit(unsigned wanted) {
    constexpr rlim_t kOthers = 64;  // the journals, the listening socket, the library's own
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return wanted;
    const rlim_t needed = 2 * static_cast<rlim_t>(wanted) + kOthers;
    if (files.rlim_cur < needed) {
        files.rlim_cur = std::min(needed, files.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &files);
        ::getrlimit(RLIMIT_NOFILE, &files);
    }
    if (files.rlim_cur >= needed) return wanted;
    return files.rlim_cur > kOthers + 2 ? static_cast<unsigned>((files.rlim_cur - kOthers) / 2) : 1;
}

}  // namespace

Status HttpServer::start(const std::string& address, unsigned port) {
    socklen_t length = 0;
    auto where = socketAddress(address, port, length);
    if (!where) return Error{Fault::NotANumericAddress, address, {}};
    const int fd = ::socket(where->ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return Error{Fault::CannotOpenSocket, {}, std::strerror(errno), errno};
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (where->ss_family == AF_INET6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    const std::string shown = where->ss_family == AF_INET6
                                  ? "[" + address + "]:" + std::to_string(port)
                                  : address + ":" + std::to_string(port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&*where), length) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EADDRINUSE) return Error{Fault::PortInUse, shown, {}, error};
        return Error{Fault::CannotListen, shown, std::strerror(error), error};
    }
    // A crowd connecting at once waits in the queue rather than being turned away.
    if (::listen(fd, SOMAXCONN) != 0) {
        const int error = errno;
        ::close(fd);
        return Error{Fault::CannotListen, shown, std::strerror(error), error};
    }
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength);
    port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                              : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);

    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    wakeup_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (epoll_ < 0 || wakeup_ < 0) {
        ::close(fd);
        return Error{Fault::CannotStartServer, shown, {}, errno};
    }
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.u64 = 0;  // connections are numbered from 1
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wakeup_, &wake);

    limits_.connections = connectionsThatFit(limits_.connections);
    const unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME |
                           (where->ss_family == AF_INET6 ? MHD_USE_IPv6 : 0);
    daemon_ = MHD_start_daemon(
        flags, 0, nullptr, nullptr, &onRequest, this, MHD_OPTION_LISTEN_SOCKET, fd,
        MHD_OPTION_CONNECTION_LIMIT, limits_.connections, MHD_OPTION_PER_IP_CONNECTION_LIMIT,
        limits_.perAddress, MHD_OPTION_CONNECTION_TIMEOUT, limits_.idleSeconds,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits_.connectionMemory, MHD_OPTION_NOTIFY_CONNECTION,
        &onConnection, this, MHD_OPTION_NOTIFY_COMPLETED, &onCompleted, this, MHD_OPTION_END);
    if (!daemon_) {
        ::close(fd);
        return Error{Fault::CannotStartServer, shown, {}};
    }
    watcher_ = std::thread([this] { watch(); });
    return {};
}

void HttpServer::connectionOpened(MHD_Connection* connection, void** context) {
    auto c = std::make_unique<Connection>();
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (info) c->fd = ::fcntl(info->connect_fd, F_DUPFD_CLOEXEC, 0);
    if (c->fd >= 0) c->address = peerAddress(c->fd);
    c->headSince = Clock::now();
    std::lock_guard lock(mutex_);
    const unsigned long long number = ++nextConnection_;
    *context = reinterpret_cast<void*>(static_cast<std::uintptr_t>(number));
    connections_.emplace(number, std::move(c));
}

void HttpServer::connectionClosed(void* context) {
    std::unique_ptr<Connection> gone;
    {
        std::lock_guard lock(mutex_);
        auto found = connections_.find(numberOf(context));
        if (found == connections_.end()) return;
        gone = std::move(found->second);
        connections_.erase(found);
        if (gone->stream) gone->stream->closing = true;
        if (gone->fd >= 0) ::epoll_ctl(epoll_, EPOLL_CTL_DEL, gone->fd, nullptr);
    }
    if (gone->fd >= 0) ::close(gone->fd);
}

void HttpServer::headReceived(MHD_Connection* connection) {
    std::lock_guard lock(mutex_);
    if (auto found = connections_.find(numberOf(connection)); found != connections_.end())
        found->second->waitingHead = false;
}

void HttpServer::requestEnded(MHD_Connection* connection) {
    // A connection kept open for another request has the same time for that one's head.
    std::lock_guard lock(mutex_);
    if (auto found = connections_.find(numberOf(connection)); found != connections_.end()) {
        found->second->waitingHead = true;
        found->second->headSince = Clock::now();
    }
}

bool HttpServer::streamRoom(MHD_Connection* connection) {
    std::lock_guard lock(mutex_);
    auto found = connections_.find(numberOf(connection));
    const std::string address = found == connections_.end() ? "" : found->second->address;
    auto from = streamsFrom_.find(address);
    return streams_.size() < limits_.streams &&
           (limits_.streamsPerAddress == 0 || from == streamsFrom_.end() ||
            from->second < limits_.streamsPerAddress);
}

bool HttpServer::admitStream(Stream* stream, MHD_Connection* connection) {
    std::lock_guard lock(mutex_);
    auto found = connections_.find(numberOf(connection));
    if (found == connections_.end()) return false;
    Connection& c = *found->second;
    unsigned& from = streamsFrom_[c.address];
    if (streams_.size() >= limits_.streams ||
        (limits_.streamsPerAddress != 0 && from >= limits_.streamsPerAddress)) {
        if (from == 0) streamsFrom_.erase(c.address);
        return false;
    }
    ++from;
    stream->number = found->first;
    stream->address = c.address;
    streams_.insert(stream);
    c.stream = stream;
    // Told when the client closes its side or the connection breaks; bytes it sends are not
    // watched (a stream's client has nothing more to say).
    if (c.fd >= 0) {
        epoll_event e{};
        e.events = EPOLLRDHUP;
        e.data.u64 = found->first;
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, c.fd, &e);
    }
    return true;
}

void HttpServer::removeStream(Stream* stream) {
    std::lock_guard lock(mutex_);
    if (streams_.erase(stream) == 0) return;
    if (auto from = streamsFrom_.find(stream->address); from != streamsFrom_.end())
        if (--from->second == 0) streamsFrom_.erase(from);
    if (auto found = connections_.find(stream->number); found != connections_.end()) {
        found->second->stream = nullptr;
        if (found->second->fd >= 0) ::epoll_ctl(epoll_, EPOLL_CTL_DEL, found->second->fd, nullptr);
    }
}

void HttpServer::watch() {
    constexpr int kSweepMilliseconds = 100;
    auto nextSweep = Clock::now();
    for (;;) {
        epoll_event events[64];
        const int n = ::epoll_wait(epoll_, events, 64, kSweepMilliseconds);
        std::lock_guard lock(mutex_);
        for (int i = 0; i < n; ++i) {
            if (events[i].data.u64 == 0) return;  // stopping
            auto found = connections_.find(events[i].data.u64);
            if (found == connections_.end()) continue;
            Connection& c = *found->second;
            ::epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd, nullptr);
            // The client has gone: its stream ends now, and with it its slot.
            if (Stream* s = c.stream) {
                s->closing = true;
                if (s->suspended) {
                    s->suspended = false;
                    MHD_resume_connection(s->connection);
                }
            }
        }
        if (Clock::now() >= nextSweep) {
            sweepDeadlines();
            nextSweep = Clock::now() + std::chrono::milliseconds(kSweepMilliseconds);
        }
    }
}

void HttpServer::sweepDeadlines() {
    // A head not whole by its deadline is cut: the library sees the end of its input and
    // closes the connection. Called with the lock held.
    const auto now = Clock::now();
    for (auto& [number, c] : connections_) {
        if (!c->waitingHead || c->fd < 0 || now - c->headSince < limits_.headDeadline) continue;
        c->waitingHead = false;
        ::shutdown(c->fd, SHUT_RDWR);
    }
}

void HttpServer::wakeStreams(bool keepAlive) {
    std::lock_guard lock(mutex_);
    for (Stream* s : streams_) {
        if (keepAlive) s->keepAliveDue = true;
        if (s->suspended) {
            s->suspended = false;
            MHD_resume_connection(s->connection);
        }
    }
}

void HttpServer::published() { wakeStreams(false); }

void HttpServer::keepAlive() { wakeStreams(true); }

void HttpServer::stop() {
    if (daemon_) {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        if (watcher_.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(wakeup_, &one, sizeof one);
            watcher_.join();
        }
        // The library must not be stopped with a connection suspended.
        wakeStreams(false);
        MHD_stop_daemon(daemon_);
        daemon_ = nullptr;
    }
    if (epoll_ >= 0) ::close(epoll_);
    if (wakeup_ >= 0) ::close(wakeup_);
    epoll_ = wakeup_ = -1;
}

}  // namespace tvx
