// The live server's figures: from a press journaled to its event received by every connected
// client (median and 99th percentile over 1000 presses, with 1 and with 100 clients), and the
// server's CPU and memory idle and with 100 clients. The server is the code of --serve, run in
// a child process on 127.0.0.1 with its default limits, except that the connections of one
// address are raised to take the 100 clients, which all come from 127.0.0.1 here.
//
// With --scale: a 5-kart practice session made by the program itself to 5,000 and to 20,000
// presses, held as the timing program holds it, then 100 more presses with 1 and with 30
// clients: bytes per update per client, press -> event (median, 99th percentile), the
// server's CPU per update, and the bytes of the first load (GET /api/live, plain and gzip).
// With --split as well: a split session of 3 karts and 3 intervals a lap instead.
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
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "serve_child.h"
#include "store/journal_recorder.h"
#include "store/journal_store.h"
#include "support/files.h"
#include "support/scenario.h"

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
    std::size_t bytes = 0;  // every byte received after the head
};

// Reads what arrived on a stream; the highest event number it completed.
void take(Stream& s) {
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::recv(s.fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n <= 0) break;
        s.buffer.append(chunk, static_cast<std::size_t>(n));
        s.bytes += static_cast<std::size_t>(n);
    }
    if (!s.headDone) {
        const std::size_t end = s.buffer.find("\r\n\r\n");
        if (end == std::string::npos) return;
        s.bytes -= end + 4;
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

// A connection to 127.0.0.1:port.
int connectLoopback(unsigned port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<std::uint16_t>(port));
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) std::exit(1);
    return fd;
}

int connectTo(unsigned port) {
    const int fd = connectLoopback(port);
    const std::string get = "GET /api/live/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    if (::send(fd, get.data(), get.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(get.size()))
        std::exit(1);
    return fd;
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

// Opens `clients` event streams, each on `ep`, and waits (up to `limit`) until every one has
// its first event.
std::vector<Stream> openStreams(unsigned port, unsigned clients, int ep,
                                std::chrono::seconds limit) {
    std::vector<Stream> streams(clients);
    for (unsigned i = 0; i < clients; ++i) {
        streams[i].fd = connectTo(port);
        epoll_event e{EPOLLIN, {.u32 = i}};
        ::epoll_ctl(ep, EPOLL_CTL_ADD, streams[i].fd, &e);
    }
    for (auto until = Clock::now() + limit; Clock::now() < until;) {
        epoll_event events[256];
        const int n = ::epoll_wait(ep, events, 256, 100);
        for (int k = 0; k < n; ++k) take(streams[events[k].data.u32]);
        if (std::all_of(streams.begin(), streams.end(), [](const Stream& s) { return s.lastId; }))
            break;
    }
    return streams;
}

// Journals a press at `at` and waits until every stream has an event after it, or `limit`
// has passed; each client's time from the press to its event goes to `each` (ms). The time
// waited (ms), below zero when some client had no event in time.
double pressAndWait(tvx::JournalFile& journal, tvx::Hundredths at, const tvx::KeyText& key, int ep,
                    std::vector<Stream>& streams, std::vector<double>& each,
                    std::chrono::milliseconds limit) {
    unsigned long long before = 0;
    for (const Stream& s : streams) before = std::max(before, s.lastId);
    (void)journal.appendEvent(tvx::JournalEvent::keyAt(at, key));
    const auto pressed = Clock::now();
    std::vector<bool> got(streams.size(), false);
    std::size_t done = 0;
    while (done < streams.size() && Clock::now() < pressed + limit) {
        epoll_event events[256];
        const int n = ::epoll_wait(ep, events, 256, 50);
        const auto now = Clock::now();
        for (int k = 0; k < n; ++k) {
            const unsigned i = events[k].data.u32;
            take(streams[i]);
            if (!got[i] && streams[i].lastId > before) {
                got[i] = true;
                ++done;
                each.push_back(std::chrono::duration<double, std::milli>(now - pressed).count());
            }
        }
    }
    const double waited = std::chrono::duration<double, std::milli>(Clock::now() - pressed).count();
    return done < streams.size() ? -waited : waited;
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
    std::vector<Stream> streams = openStreams(server.port, clients, ep, 10s);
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
        at += tvx::Hundredths{p % 3 == 0 ? 5900 + (p % 7) * 13 : 150};
        const double waited =
            pressAndWait(journal, at, tvx::keys::F(1 + p % 3), ep, streams, each, 2s);
        if (waited < 0) ++missed;
        slowest.push_back(std::abs(waited));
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

// A practice of five karts made by the program on the headless terminal, with `presses`
// marks about 12 s apart (a kart every 2.4 s), its journal left unfinished in `folder`.
// The session the program journals: 5-kart practice, or with `split` 3 karts of 3 intervals.
std::string sessionJournal(const std::string& folder, int presses, tvx::Hundredths& last,
                           bool split) {
    using namespace tvx;
    JournalStore store(folder);
    JournalRecorder recorder(store);
    test::Scenario s{Hundredths{3600000}};
    s.ctx.events = &recorder;
    s.keys().setObserver(&recorder);
    s.answer("i").press('6').answer("1500");
    if (split) {
        s.at(Hundredths{3601000}).press('3').press('6').answer("3").press('9');
    } else {
        s.press('2').press('9');
        s.at(Hundredths{3601000}).press(keys::F(9));
    }
    last = Hundredths{3601100};
    const int karts = split ? 3 : 5;
    for (int p = 0; p < presses; ++p) {
        last += Hundredths{240 + (p * 7) % 11};
        s.at(last).press(keys::F(1 + p % karts));
    }
    s.runMenu(programActions());
    s.keys().setObserver(nullptr);
    return store.list().at(0).path;
}

// One GET of /api/live on a fresh connection: the bytes of its body on the wire.
std::size_t firstLoadBytes(unsigned port, bool gzip) {
    const int fd = connectLoopback(port);
    const std::string get = std::string("GET /api/live HTTP/1.1\r\nHost: 127.0.0.1\r\n") +
                            (gzip ? "Accept-Encoding: gzip, deflate\r\n" : "") +
                            "Connection: close\r\n\r\n";
    ::send(fd, get.data(), get.size(), MSG_NOSIGNAL);
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string reply;
    char chunk[65536];
    for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;)
        reply.append(chunk, static_cast<std::size_t>(n));
    ::close(fd);
    const std::size_t head = reply.find("\r\n\r\n");
    return head == std::string::npos ? 0 : reply.size() - head - 4;
}

void runScale(unsigned clients, int sessionPresses, int presses, bool split) {
    tvx::test::TempFolder temp("tvx-bench");
    const std::string folder = temp / "torvanex";
    tvx::Hundredths at{};
    const std::string path = sessionJournal(folder, sessionPresses, at, split);
    const Server server = startServer(folder);
    tvx::JournalStore store(folder);
    tvx::Result<tvx::JournalStore::Opened> opened = store.reopen(path);
    if (!opened) {
        std::fprintf(stderr, "cannot hold the journal: %s\n", opened.error().text().c_str());
        std::exit(1);
    }
    tvx::JournalFile& journal = *opened->file;

    const int ep = ::epoll_create1(EPOLL_CLOEXEC);
    std::vector<Stream> streams = openStreams(server.port, clients, ep, 60s);
    // One press first: the session taken up again after the server started is replayed
    // whole once, when its first line comes; the figures are of the presses after it.
    (void)journal.appendEvent(
        tvx::JournalEvent::keyAt(at += tvx::Hundredths{243}, tvx::keys::F(split ? 3 : 5)));
    std::this_thread::sleep_for(2s);
    for (int k = 0; k < 3; ++k)
        for (Stream& s : streams) take(s);
    const std::size_t plainLoad = firstLoadBytes(server.port, false);
    const std::size_t gzipLoad = firstLoadBytes(server.port, true);
    std::size_t bytes0 = 0;
    for (const Stream& s : streams) bytes0 += s.bytes;

    std::vector<double> each;
    int missed = 0;
    const double cpu0 = cpuSeconds(server.pid);
    for (int p = 0; p < presses; ++p) {
        at += tvx::Hundredths{243};
        const tvx::KeyText key = tvx::keys::F(1 + p % (split ? 3 : 5));
        if (pressAndWait(journal, at, key, ep, streams, each, 5s) < 0) ++missed;
        std::this_thread::sleep_for(20ms);
    }
    const double cpu = cpuSeconds(server.pid) - cpu0;
    std::size_t bytes = 0;
    for (Stream& s : streams) {
        take(s);
        bytes += s.bytes;
    }
    bytes -= bytes0;

    std::printf("%d presses in the %s session, %u client(s), %d presses timed:\n", sessionPresses,
                split ? "split" : "practice", clients, presses);
    std::printf("  bytes per update per client: %.0f\n",
                static_cast<double>(bytes) / presses / clients);
    std::printf("  press -> event: median %.2f ms, 99th percentile %.2f ms, max %.2f ms\n",
                percentile(each, 0.5), percentile(each, 0.99), percentile(each, 1.0));
    std::printf("  server CPU per update: %.2f ms (its CPU time over the presses, / %d)\n",
                cpu * 1000.0 / presses, presses);
    std::printf("  first load: %zu bytes plain, %zu bytes with gzip accepted\n", plainLoad,
                gzipLoad);
    std::printf("  server VmHWM %s\n", statusField(server.pid, "VmHWM").c_str());
    if (missed) std::printf("  %d presses did not reach every client within 5 s\n", missed);
    std::fflush(stdout);

    for (Stream& s : streams) ::close(s.fd);
    ::close(ep);
    ::kill(server.pid, SIGTERM);
    int status = 0;
    ::waitpid(server.pid, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
    int presses = 1000;
    int scale = -1;      // --scale: both lengths; --scale=N: a session of N presses only
    bool split = false;  // --split: the sessions of --scale are split sessions
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--presses=", 10) == 0) presses = std::atoi(argv[i] + 10);
        if (std::strcmp(argv[i], "--scale") == 0) scale = 0;
        if (std::strncmp(argv[i], "--scale=", 8) == 0) scale = std::atoi(argv[i] + 8);
        if (std::strcmp(argv[i], "--split") == 0) split = true;
    }
    if (scale >= 0) {
        for (int length : {5000, 20000}) {
            if (scale != 0 && length != scale) continue;
            for (unsigned clients : {1u, 30u}) runScale(clients, length, 100, split);
        }
        if (scale != 0 && scale != 5000 && scale != 20000) runScale(1, scale, 100, split);
        return 0;
    }
    run(1, presses);
    run(100, presses);
    return 0;
}
