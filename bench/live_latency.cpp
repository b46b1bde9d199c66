// The live server's figures: from a press journaled to its event received by every connected
// client (median and 99th percentile over 1000 presses, with 1 and with 100 clients), and the
// server's CPU and memory idle and with 100 clients. The server is the code of --serve, run in
// a child process on 127.0.0.1 with its default limits, except that the connections of one
// address are raised to take the 100 clients, which all come from 127.0.0.1 here.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "serve_child.h"
#include "store/journal_store.h"
#include "support/files.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

using Server = tvx::bench::ServeChild;

Server startServer(const std::string& folder) {
    tvx::ServerLimits limits;
    limits.perAddress = 0;  // no limit for one address: the clients share one
    limits.streamsPerAddress = 0;
    limits.connections = 512;
    return tvx::bench::startServeChild(folder, limits);
}

std::string procFile(pid_t pid, const char* name) {
    const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::string text;
    char chunk[4096];
    for (ssize_t n; fd >= 0 && (n = ::read(fd, chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(n));
    if (fd >= 0) ::close(fd);
    return text;
}

// The process's CPU time so far, user and system.
double cpuSeconds(pid_t pid) {
    const std::string text = procFile(pid, "stat");
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

std::string statusField(pid_t pid, const std::string& name) {
    std::istringstream status(procFile(pid, "status"));
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(name + ":")) {
            std::string v = line.substr(name.size() + 1);
            return v.substr(v.find_first_not_of(" \t"));
        }
    return "?";
}

struct Stream {
    int fd = -1;
    std::string buffer;
    bool headDone = false;
    unsigned long long lastId = 0;
};

// Reads what arrived on a stream; the highest event number it completed.
void take(Stream& s) {
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::recv(s.fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n <= 0) break;
        s.buffer.append(chunk, static_cast<std::size_t>(n));
    }
    if (!s.headDone) {
        const std::size_t end = s.buffer.find("\r\n\r\n");
        if (end == std::string::npos) return;
        s.buffer.erase(0, end + 4);
        s.headDone = true;
    }
    // The body is chunked: events are found by their own framing inside it.
    for (std::size_t at; (at = s.buffer.find("id: ")) != std::string::npos;) {
        const std::size_t end = s.buffer.find("\n\n", at);
        if (end == std::string::npos) {
            s.buffer.erase(0, at);
            return;
        }
        s.lastId = std::max(s.lastId, std::stoull(s.buffer.substr(at + 4)));
        s.buffer.erase(0, end + 2);
    }
    if (s.buffer.size() > 4 && s.buffer.find("id: ") == std::string::npos)
        s.buffer.erase(0, s.buffer.size() - 4);
}

int connectTo(unsigned port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<std::uint16_t>(port));
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) std::exit(1);
    const std::string get = "GET /api/live/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    if (::send(fd, get.data(), get.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(get.size()))
        std::exit(1);
    return fd;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// Connects `clients`, makes `presses` presses on the journal and times each to every client.
void run(unsigned clients, int presses) {
    tvx::test::TempFolder temp("tvx-bench");
    const std::string folder = temp / "torvanex";
    tvx::JournalStore store(folder);
    const Server server = startServer(folder);

    tvx::JournalHeader header;
    header.origin = {2026, 12, 23};
    header.format = "race";
    header.start = tvx::Hundredths{3600000};
    header.snapshot.unitsSign = -1;
    tvx::Result<tvx::JournalStore::Opened> opened = store.create(header);
    if (!opened) {
        std::fprintf(stderr, "no journal: %s\n", opened.error().text().c_str());
        return;
    }
    tvx::JournalFile& journal = *opened->file;
    tvx::Hundredths at = header.start;
    journal.appendEvent(tvx::JournalEvent::keyAt(at, tvx::KeyText(1, '1')));
    journal.appendEvent(tvx::JournalEvent::keyAt(at, tvx::keys::F(9)));
    journal.appendEvent(tvx::JournalEvent::keyAt(at += tvx::Hundredths{100}, tvx::keys::F(5)));
    std::this_thread::sleep_for(300ms);

    std::this_thread::sleep_for(1s);
    const double idle0 = cpuSeconds(server.pid);
    std::this_thread::sleep_for(5s);
    const double idleCpu = (cpuSeconds(server.pid) - idle0) / 5.0 * 100.0;
    const std::string idleRss = statusField(server.pid, "VmRSS");

    const int ep = ::epoll_create1(EPOLL_CLOEXEC);
    std::vector<Stream> streams(clients);
    for (unsigned i = 0; i < clients; ++i) {
        streams[i].fd = connectTo(server.port);
        epoll_event e{EPOLLIN, {.u32 = i}};
        ::epoll_ctl(ep, EPOLL_CTL_ADD, streams[i].fd, &e);
    }
    // Every client has its first event.
    for (auto until = Clock::now() + 10s; Clock::now() < until;) {
        epoll_event events[256];
        const int n = ::epoll_wait(ep, events, 256, 100);
        for (int k = 0; k < n; ++k) take(streams[events[k].data.u32]);
        if (std::all_of(streams.begin(), streams.end(), [](const Stream& s) { return s.lastId; }))
            break;
    }
    const double held0 = cpuSeconds(server.pid);
    std::this_thread::sleep_for(5s);
    const double heldCpu = (cpuSeconds(server.pid) - held0) / 5.0 * 100.0;
    const std::string heldRss = statusField(server.pid, "VmRSS");

    std::vector<double> each;     // every client's latency of every press, ms
    std::vector<double> slowest;  // the last client's of each press, ms
    const double busy0 = cpuSeconds(server.pid);
    const auto busyStart = Clock::now();
    int missed = 0;
    for (int p = 0; p < presses; ++p) {
        unsigned long long before = 0;
        for (const Stream& s : streams) before = std::max(before, s.lastId);
        at += tvx::Hundredths{p % 3 == 0 ? 5900 + (p % 7) * 13 : 150};
        const tvx::KeyText key = tvx::keys::F(1 + p % 3);
        journal.appendEvent(tvx::JournalEvent::keyAt(at, key));
        const auto pressed = Clock::now();
        std::vector<bool> got(clients, false);
        unsigned done = 0;
        const auto until = pressed + 2s;
        while (done < clients && Clock::now() < until) {
            epoll_event events[256];
            const int n = ::epoll_wait(ep, events, 256, 50);
            const auto now = Clock::now();
            for (int k = 0; k < n; ++k) {
                const unsigned i = events[k].data.u32;
                take(streams[i]);
                if (!got[i] && streams[i].lastId > before) {
                    got[i] = true;
                    ++done;
                    each.push_back(
                        std::chrono::duration<double, std::milli>(now - pressed).count());
                }
            }
        }
        if (done < clients) ++missed;
        slowest.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - pressed).count());
        std::this_thread::sleep_for(5ms);  // presses a few milliseconds apart, as karts cross
    }
    const double busySeconds = std::chrono::duration<double>(Clock::now() - busyStart).count();
    const double busyCpu = (cpuSeconds(server.pid) - busy0) / busySeconds * 100.0;

    std::printf("%u client(s), %d presses:\n", clients, presses);
    std::printf(
        "  press journaled -> event received: median %.2f ms, 99th percentile %.2f ms, "
        "max %.2f ms (every client of every press)\n",
        percentile(each, 0.5), percentile(each, 0.99), percentile(each, 1.0));
    std::printf("  the last client of each press: median %.2f ms, 99th percentile %.2f ms\n",
                percentile(slowest, 0.5), percentile(slowest, 0.99));
    if (missed) std::printf("  %d presses did not reach every client within 2 s\n", missed);
    std::printf("  server idle, no client: CPU %.2f%% of one core, VmRSS %s\n", idleCpu,
                idleRss.c_str());
    std::printf("  server idle, %u client(s) connected: CPU %.2f%%, VmRSS %s\n", clients, heldCpu,
                heldRss.c_str());
    std::printf("  server while pressed: CPU %.1f%%, VmRSS %s, VmHWM %s\n", busyCpu,
                statusField(server.pid, "VmRSS").c_str(), statusField(server.pid, "VmHWM").c_str());

    for (Stream& s : streams) ::close(s.fd);
    ::close(ep);
    ::kill(server.pid, SIGTERM);
    int status = 0;
    ::waitpid(server.pid, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
    int presses = 1000;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--presses=", 10) == 0) presses = std::atoi(argv[i] + 10);
    run(1, presses);
    run(100, presses);
    return 0;
}
