// The live server under a crowd that would lock the page out: 300 idle event streams from 10
// addresses, 250 clients that send a header line every 5 s from 10 more, and 1000 silent
// connections from 40 more, all kept open (each one cut is opened again at once, as such a
// crowd would). Meanwhile, every 1.5 s for 15 s: a GET of /api/live from an address of its
// own, timed to its whole answer, and a new event stream from another, timed to its first
// event. Then 30 quick reconnects of an event stream from one address (open, first event,
// close, open again at once), counted as accepted or not. The server is the code of --serve
// with its default limits, in a child process on 127.0.0.1; every client is on 127.0.0.x.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "serve_child.h"
#include "support/files.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A connection from 127.0.0.`host` to the server; -1 when refused or not taken within `limit`
// (a server whose queue of connections is full takes none).
int connectFrom(int host, unsigned port, std::chrono::milliseconds limit = 200ms) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const timeval wait{static_cast<time_t>(limit.count() / 1000),
                       static_cast<suseconds_t>(limit.count() % 1000 * 1000)};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl((127u << 24) | static_cast<unsigned>(host));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void sendText(int fd, const std::string& text) {
    [[maybe_unused]] const ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
}

// Reads from fd until `text` has come or the time is up; the time it took, or -1.
double awaitText(int fd, const std::string& text, std::chrono::milliseconds limit,
                 Clock::time_point since) {
    std::string got;
    const auto until = Clock::now() + limit;
    while (got.find(text) == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0) return -1;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return -1;
        char buffer[16384];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return -1;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

const std::string kStream = "GET /api/live/events HTTP/1.1\r\nHost: x\r\n\r\n";

// One of the crowd: what it is, where it comes from, its socket.
struct Member {
    enum Kind { Stream, Slow, Silent };
    Member(Kind k, int h) : kind(k), host(h) {}
    Kind kind;
    int host;
    int fd = -1;
    Clock::time_point opened{};
    int cut = 0;  // times the server closed it
};

void open(Member& m, unsigned port) {
    m.fd = connectFrom(m.host, port);
    m.opened = Clock::now();
    if (m.fd < 0) return;
    if (m.kind == Member::Stream) sendText(m.fd, kStream);
    if (m.kind == Member::Slow) sendText(m.fd, "GET /api/live HTTP/1.1\r\n");
}

// Opens again each member the server has closed; drains what streams were sent.
void tend(std::vector<Member>& crowd, unsigned port) {
    int reopened = 0;  // a few at a time, so that a server taking none does not stall the rest
    std::vector<pollfd> fds;
    fds.reserve(crowd.size());
    for (const Member& m : crowd) fds.push_back({m.fd, POLLIN, 0});
    ::poll(fds.data(), fds.size(), 0);
    for (std::size_t i = 0; i < crowd.size(); ++i) {
        Member& m = crowd[i];
        bool gone = m.fd < 0;
        if (!gone && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buffer[16384];
            const ssize_t n = ::recv(m.fd, buffer, sizeof buffer, MSG_DONTWAIT);
            gone = n == 0 || (n < 0 && errno != EAGAIN);
        }
        if (gone && reopened < 20) {
            ++reopened;
            if (m.fd >= 0) ::close(m.fd);
            ++m.cut;
            open(m, port);
        }
    }
}

// A field of the server's /proc/PID/status, e.g. VmRSS ("12345 kB").
std::string statusField(pid_t pid, const std::string& name) {
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    std::string value;
    char line[256];
    while (f && std::fgets(line, sizeof line, f))
        if (std::string_view(line).starts_with(name + ":")) {
            value = line + name.size() + 1;
            value.erase(0, value.find_first_not_of(" \t"));
            value.erase(value.find_last_not_of(" \n") + 1);
        }
    if (f) std::fclose(f);
    return value;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace

int main() {
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 8192);
    ::setrlimit(RLIMIT_NOFILE, &files);
    std::signal(SIGPIPE, SIG_IGN);

    tvx::test::TempFolder temp;
    const std::string folder = temp / "torvanex";
    ::mkdir(folder.c_str(), 0700);
    const tvx::bench::ServeChild server = tvx::bench::startServeChild(folder);

    std::vector<Member> crowd;
    auto add = [&crowd](Member::Kind kind, int count, int firstHost, int hosts) {
        for (int i = 0; i < count; ++i) {
            crowd.emplace_back(kind, firstHost + i % hosts);
        }
    };
    add(Member::Stream, 300, 2, 10);
    add(Member::Slow, 250, 12, 10);
    add(Member::Silent, 1000, 22, 40);
    for (Member& m : crowd) open(m, server.port);
    int refused = 0;
    for (const Member& m : crowd) refused += m.fd < 0 ? 1 : 0;
    std::printf(
        "crowd: 300 event streams (10 addresses), 250 slow-header clients (10), "
        "1000 silent connections (40); %d refused at once\n",
        refused);
    for (Member& m : crowd) m.cut = 0;

    std::vector<double> gets, firstEvents;
    int getsLate = 0, eventsLate = 0;
    auto nextSlowLine = Clock::now() + 5s;
    const auto began = Clock::now();
    int round = 0;
    for (auto nextProbe = began + 1s; Clock::now() < began + 16s;) {
        tend(crowd, server.port);
        if (Clock::now() >= nextSlowLine) {
            for (Member& m : crowd)
                if (m.kind == Member::Slow && m.fd >= 0) sendText(m.fd, "X-Slow: line\r\n");
            nextSlowLine += 5s;
        }
        if (Clock::now() >= nextProbe) {
            const int host = 100 + 2 * (round++ % 50);
            auto t0 = Clock::now();
            int get = connectFrom(host, server.port, 3000ms);
            double took = -1;
            if (get >= 0) {
                sendText(get, "GET /api/live HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
                took = awaitText(get, "\"event\"", 3000ms, t0);
                ::close(get);
            }
            if (took < 0 || took > 1000) ++getsLate;
            if (took >= 0) gets.push_back(took);
            t0 = Clock::now();
            int stream = connectFrom(host + 1, server.port, 3000ms);
            took = -1;
            if (stream >= 0) {
                sendText(stream, kStream);
                took = awaitText(stream, "data: ", 3000ms, t0);
                ::close(stream);
            }
            if (took < 0 || took > 1000) ++eventsLate;
            if (took >= 0) firstEvents.push_back(took);
            nextProbe += 1500ms;
        }
        std::this_thread::sleep_for(20ms);
    }
    std::printf("the server with the crowd: VmRSS %s (peak VmHWM %s)\n",
                statusField(server.pid, "VmRSS").c_str(), statusField(server.pid, "VmHWM").c_str());
    int cutSlow = 0, cutSilent = 0, cutStreams = 0;
    for (const Member& m : crowd) {
        const int cut = m.cut > 0 ? 1 : 0;
        if (m.kind == Member::Slow) cutSlow += cut;
        if (m.kind == Member::Silent) cutSilent += cut;
        if (m.kind == Member::Stream) cutStreams += cut;
    }
    std::printf(
        "GET /api/live from a new address, %zu tries: median %.1f ms, slowest %.1f ms, "
        "%d over 1 s or unanswered\n",
        gets.size(), percentile(gets, 0.5), percentile(gets, 1.0), getsLate);
    std::printf(
        "a new event stream's first event, %zu tries: median %.1f ms, slowest %.1f ms, "
        "%d over 1 s or never\n",
        firstEvents.size(), percentile(firstEvents, 0.5), percentile(firstEvents, 1.0), eventsLate);
    std::printf(
        "in 16 s the server cut %d of 250 slow-header clients, %d of 1000 silent "
        "connections and %d of 300 idle event streams (each opened again at once)\n",
        cutSlow, cutSilent, cutStreams);

    // Quick reconnects of one page, from an address of its own.
    int accepted = 0;
    std::vector<double> reconnects;
    for (int i = 0; i < 30; ++i) {
        const auto t0 = Clock::now();
        const int fd = connectFrom(250, server.port, 2000ms);
        if (fd < 0) continue;
        sendText(fd, kStream);
        const double took = awaitText(fd, "data: ", 2000ms, t0);
        if (took >= 0) {
            ++accepted;
            reconnects.push_back(took);
        }
        ::close(fd);
    }
    std::printf("30 quick reconnects from one address: %d accepted, first event median %.1f ms\n",
                accepted, percentile(reconnects, 0.5));

    for (Member& m : crowd)
        if (m.fd >= 0) ::close(m.fd);
    ::kill(server.pid, SIGTERM);
    int status = 0;
    ::waitpid(server.pid, &status, 0);
    return getsLate == 0 && eventsLate == 0 && accepted == 30 ? 0 : 1;
}
