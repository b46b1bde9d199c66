// Runs the real program on a pseudo-terminal of 80x25 and measures what a test cannot:
//   idle CPU of the practice timing screen with three running lap timers,
//   the time from an F-key written to the terminal to the first changed cells coming back,
//   resident memory (optionally after filling every column with many laps),
//   on each of the three timing screens, the time from a press written at a random moment
//   (whatever the program's loop is doing then) to the screen showing what it recorded.
//   with --follower, the key latency with and without `torvanex --follow` and `--serve` beside the
//   program, in alternating blocks, and the follower's own latency to its screen; --clients=N
//   puts N clients on the live server's event stream, and --publish has it publish every
//   update too (to URL, or to an endpoint of the probe's own that takes every POST).
// Usage: torvanex_probe path/to/torvanex [--idle=SECONDS] [--presses=N] [--gap=MS] [--laps=N]
//        [--random-presses=N] [--random-gap=MS] [--seed=N] [--preload=LIBRARY] [--journal]
//        [--follower] [--clients=N] [--publish[=URL]]
// This is a measurement, not a test: it prints figures and fails only if the program does not
// answer as expected.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Key sequences of an xterm-256color terminal.
constexpr std::string_view kF1 = "\x1bOP", kF2 = "\x1bOQ", kF3 = "\x1bOR", kF4 = "\x1bOS",
                           kF5 = "\x1b[15~", kF9 = "\x1b[20~", kF10 = "\x1b[21~";

struct Options {
    std::string program;
    double idleSeconds = 10;
    int presses = 50;
    int gapMs = 200;
    int laps = 0;
    int randomPresses = 2000;  // on each timing screen
    double randomGapMs = 30;
    unsigned seed = 1;
    std::string preload;       // a library preloaded into the program, e.g. the slow-poll shim
    bool journal = false;      // sessions journaled in a state folder of the probe's own
    bool follower = false;     // key latency also with `torvanex --follow` running beside
    int clients = 1;           // on the event stream of the `torvanex --serve` beside
    bool publish = false;      // that server publishes every update too
    bool follow = true;        // `torvanex --follow` beside too (--publish alone: the server only)
    bool followGiven = false;  // --follower was given
    std::string publishUrl;    // to there; empty: to the probe's own endpoint
};

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "probe: %s\n", what.c_str());
    std::exit(1);
}

// What the terminal shows, rebuilt from the program's output: as much of an xterm as curses
// uses to draw (cursor moves, erasing, inserting and deleting cells and lines, repeats,
// scroll regions). Attributes are not kept; sequences it does not know are counted.
class ScreenModel {
public:
    static constexpr int kRows = 25, kColumns = 80;

    ScreenModel() : cells_(kRows, std::string(kColumns, ' ')) {}

    void feed(std::string_view bytes) {
        for (char c : bytes) put(static_cast<unsigned char>(c));
    }
    // `length` cells of row `row` from `column` (both from 1).
    std::string text(int row, int column, int length) const {
        if (row < 1 || row > kRows || column < 1 || column > kColumns) return {};
        return cells_[row - 1].substr(column - 1, length);
    }
    bool contains(std::string_view s) const {
        return std::ranges::any_of(
            cells_, [&](const std::string& r) { return r.find(s) != std::string::npos; });
    }
    long unknownSequences() const { return unknown_; }
    std::string dump() const {
        std::string out;
        for (const std::string& r : cells_) out += r + "\n";
        return out;
    }

private:
    enum class State { Text, Escape, Csi, Osc, OscEscape, Charset };

    void put(unsigned char c) {
        switch (state_) {
            case State::Text: text(c); break;
            case State::Escape: escape(c); break;
            case State::Csi:
                if (c >= 0x40 && c <= 0x7e) {
                    csi(static_cast<char>(c));
                    state_ = State::Text;
                } else {
                    params_ += static_cast<char>(c);
                }
                break;
            case State::Osc:
                if (c == 0x07) state_ = State::Text;
                else if (c == 0x1b) state_ = State::OscEscape;
                break;
            case State::OscEscape: state_ = c == '\\' ? State::Text : State::Osc; break;
            case State::Charset: state_ = State::Text; break;
        }
    }

    void text(unsigned char c) {
        if (c == 0x1b) {
            state_ = State::Escape;
        } else if (c == '\r') {
            column_ = 0;
            wrap_ = false;
        } else if (c == '\n' || c == 0x0b || c == 0x0c) {
            lineFeed();
        } else if (c == '\b') {
            if (column_ > 0) --column_;
            wrap_ = false;
        } else if (c == '\t') {
            column_ = std::min(kColumns - 1, (column_ / 8 + 1) * 8);
        } else if (c >= 0x20 && (c < 0x80 || (c & 0xc0) == 0xc0)) {
            print(c < 0x80 ? static_cast<char>(c) : '?');  // the program draws only ASCII
        }
    }

    void print(char c) {
        if (wrap_) {
            column_ = 0;
            lineFeed();
        }
        cells_[row_][column_] = c;
        last_ = c;
        if (column_ == kColumns - 1) wrap_ = true;
        else ++column_;
    }

    void lineFeed() {
        wrap_ = false;
        if (row_ == bottom_) scroll(top_, bottom_, 1);
        else if (row_ < kRows - 1) ++row_;
    }

    // Moves rows first..last up by n (down for a negative n), blanking the rows freed.
    void scroll(int first, int last, int n) {
        if (first > last) return;
        int span = last - first + 1;
        n = std::clamp(n, -span, span);
        if (n > 0) {
            for (int r = first; r <= last; ++r)
                cells_[r] = r + n <= last ? cells_[r + n] : std::string(kColumns, ' ');
        } else if (n < 0) {
            for (int r = last; r >= first; --r)
                cells_[r] = r + n >= first ? cells_[r + n] : std::string(kColumns, ' ');
        }
    }

    void escape(unsigned char c) {
        state_ = State::Text;
        switch (c) {
            case '[':
                state_ = State::Csi;
                params_.clear();
                break;
            case ']': state_ = State::Osc; break;
            case '(':
            case ')':
            case '*':
            case '+': state_ = State::Charset; break;
            case '7':
                savedRow_ = row_;
                savedColumn_ = column_;
                break;
            case '8':
                row_ = savedRow_;
                column_ = savedColumn_;
                wrap_ = false;
                break;
            case 'D': lineFeed(); break;
            case 'E':
                column_ = 0;
                lineFeed();
                break;
            case 'M':
                wrap_ = false;
                if (row_ == top_) scroll(top_, bottom_, -1);
                else if (row_ > 0) --row_;
                break;
            case '=':
            case '>': break;
            default: ++unknown_; break;
        }
    }

    int param(std::size_t i, int otherwise) const {
        std::size_t at = 0;
        std::string_view p = params_;
        if (!p.empty() && (p[0] == '?' || p[0] == '>' || p[0] == '=')) p.remove_prefix(1);
        for (std::size_t n = 0; n < i; ++n) {
            at = p.find(';', at);
            if (at == std::string_view::npos) return otherwise;
            ++at;
        }
        int v = 0;
        bool any = false;
        for (; at < p.size() && p[at] >= '0' && p[at] <= '9'; ++at, any = true)
            v = v * 10 + (p[at] - '0');
        return any && v != 0 ? v : otherwise;
    }

    void csi(char final) {
        const bool isPrivate = !params_.empty() && (params_[0] == '?' || params_[0] == '>');
        const int n = param(0, 1);
        auto clampCursor = [&] {
            row_ = std::clamp(row_, 0, kRows - 1);
            column_ = std::clamp(column_, 0, kColumns - 1);
            wrap_ = false;
        };
        std::string& line = cells_[row_];
        switch (final) {
            case 'H':
            case 'f':
                row_ = param(0, 1) - 1;
                column_ = param(1, 1) - 1;
                clampCursor();
                break;
            case 'A':
                row_ -= n;
                clampCursor();
                break;
            case 'B':
            case 'e':
                row_ += n;
                clampCursor();
                break;
            case 'C':
            case 'a':
                column_ += n;
                clampCursor();
                break;
            case 'D':
                column_ -= n;
                clampCursor();
                break;
            case 'E':
                row_ += n;
                column_ = 0;
                clampCursor();
                break;
            case 'F':
                row_ -= n;
                column_ = 0;
                clampCursor();
                break;
            case 'G':
            case '`':
                column_ = n - 1;
                clampCursor();
                break;
            case 'd':
                row_ = n - 1;
                clampCursor();
                break;
            case 'K': {
                int mode = param(0, 0);
                int from = mode == 0 ? column_ : 0, to = mode == 1 ? column_ : kColumns - 1;
                for (int c = from; c <= to; ++c) line[c] = ' ';
                break;
            }
            case 'J': {
                int mode = param(0, 0);
                if (mode == 0) {
                    for (int c = column_; c < kColumns; ++c) line[c] = ' ';
                    for (int r = row_ + 1; r < kRows; ++r) cells_[r] = std::string(kColumns, ' ');
                } else if (mode == 1) {
                    for (int c = 0; c <= column_; ++c) line[c] = ' ';
                    for (int r = 0; r < row_; ++r) cells_[r] = std::string(kColumns, ' ');
                } else {
                    for (auto& r : cells_) r = std::string(kColumns, ' ');
                }
                break;
            }
            case 'X':
                for (int c = column_; c < std::min(kColumns, column_ + n); ++c) line[c] = ' ';
                break;
            case '@':
                line.insert(static_cast<std::size_t>(column_), std::min(n, kColumns - column_),
                            ' ');
                line.resize(kColumns);
                break;
            case 'P':
                line.erase(static_cast<std::size_t>(column_), std::min(n, kColumns - column_));
                line.resize(kColumns, ' ');
                break;
            case 'L':
                if (row_ >= top_ && row_ <= bottom_) scroll(row_, bottom_, -n);
                break;
            case 'M':
                if (row_ >= top_ && row_ <= bottom_) scroll(row_, bottom_, n);
                break;
            case 'S':
                if (!isPrivate) scroll(top_, bottom_, n);
                break;
            case 'T':
                if (!isPrivate) scroll(top_, bottom_, -n);
                break;
            case 'b':
                for (int i = 0; i < n; ++i) print(last_);
                break;
            case 'r':
                top_ = std::clamp(param(0, 1) - 1, 0, kRows - 1);
                bottom_ = std::clamp(param(1, kRows) - 1, top_, kRows - 1);
                row_ = column_ = 0;
                wrap_ = false;
                break;
            case 'm':
            case 'h':
            case 'l':
            case 't':
            case 'n':
            case 'c':
            case 'q':
            case 'p': break;  // attributes, modes, reports: nothing that moves or changes a cell
            default: ++unknown_; break;
        }
    }

    std::vector<std::string> cells_;
    State state_ = State::Text;
    std::string params_;
    int row_ = 0, column_ = 0, savedRow_ = 0, savedColumn_ = 0;
    int top_ = 0, bottom_ = kRows - 1;
    bool wrap_ = false;
    char last_ = ' ';
    long unknown_ = 0;
};

// A client of the live server's event stream on 127.0.0.1: it sends the request and reads
// whatever comes.
class EventClient {
public:
    explicit EventClient(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(static_cast<std::uint16_t>(port));
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0)
            die(std::string("connecting to the live server: ") + std::strerror(errno));
        const std::string request =
            "GET /api/live/events HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n\r\n";
        if (write(fd_, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
            die("the live server took no request");
    }
    ~EventClient() { close(fd_); }
    EventClient(const EventClient&) = delete;
    EventClient& operator=(const EventClient&) = delete;

    void readFor(std::chrono::milliseconds timeout) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return;
        char buf[16384];
        ssize_t n = read(fd_, buf, sizeof buf);
        if (n > 0) bytes_ += static_cast<std::size_t>(n);
    }
    std::size_t bytes() const { return bytes_; }

private:
    int fd_ = -1;
    std::size_t bytes_ = 0;
};

// A publish endpoint on 127.0.0.1 that takes every POST at once (201), on a thread of its own,
// and counts them.
class PublishSink {
public:
    PublishSink() {
        listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof at;
        if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
            listen(listen_, 16) != 0 ||
            getsockname(listen_, reinterpret_cast<sockaddr*>(&at), &length) != 0)
            die(std::string("the publish endpoint: ") + std::strerror(errno));
        port_ = ntohs(at.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~PublishSink() {
        stop_ = true;
        thread_.join();
        for (const Peer& p : peers_) close(p.fd);
        close(listen_);
    }
    PublishSink(const PublishSink&) = delete;
    PublishSink& operator=(const PublishSink&) = delete;
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/publish"; }
    long posts() const { return posts_; }

private:
    struct Peer {
        int fd;
        std::string in;
    };
    void serve() {
        while (!stop_) {
            std::vector<pollfd> fds{{listen_, POLLIN, 0}};
            for (const Peer& p : peers_) fds.push_back({p.fd, POLLIN, 0});
            if (poll(fds.data(), fds.size(), 20) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                const int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) peers_.push_back({fd, {}});
            }
            for (std::size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
                Peer& p = peers_[i - 1];
                char buf[65536];
                const ssize_t n = read(p.fd, buf, sizeof buf);
                if (n <= 0) {
                    close(p.fd);
                    p.fd = -1;
                    continue;
                }
                p.in.append(buf, static_cast<std::size_t>(n));
                answerWhole(p);
            }
            std::erase_if(peers_, [](const Peer& p) { return p.fd < 0; });
        }
    }
    // Answers each whole request (its head and the body its Content-Length gives).
    void answerWhole(Peer& p) {
        for (;;) {
            const std::size_t end = p.in.find("\r\n\r\n");
            if (end == std::string::npos) return;
            std::size_t length = 0;
            std::string head = p.in.substr(0, end);
            for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (const std::size_t at = head.find("content-length:"); at != std::string::npos)
                length = std::strtoul(head.c_str() + at + 15, nullptr, 10);
            if (p.in.size() < end + 4 + length) return;
            p.in.erase(0, end + 4 + length);
            ++posts_;
            const std::string_view answer = "HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n";
            if (write(p.fd, answer.data(), answer.size()) < 0) return;
        }
    }

    int listen_ = -1;
    unsigned port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<long> posts_{0};
    std::vector<Peer> peers_;
    std::thread thread_;
};

// The program on the master side of a pseudo-terminal.
class Child {
public:
    Child(const std::string& program, const std::filesystem::path& dir, const std::string& preload,
          const std::vector<std::string>& options = {}) {
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        pid_ = forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ < 0) die(std::string("forkpty: ") + std::strerror(errno));
        if (pid_ == 0) {
            setenv("TERM", "xterm-256color", 1);
            unsetenv("LINES");
            unsetenv("COLUMNS");
            if (!preload.empty()) setenv("LD_PRELOAD", preload.c_str(), 1);
            if (chdir(dir.c_str()) != 0) _exit(126);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const std::string& o : options) argv.push_back(const_cast<char*>(o.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
    }

    ~Child() {
        if (pid_ > 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }

    pid_t pid() const { return pid_; }

    void send(std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t n = write(master_, bytes.data(), bytes.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                die(std::string("write: ") + std::strerror(errno));
            }
            bytes.remove_prefix(static_cast<size_t>(n));
        }
    }

    // Reads what is there, waiting at most `timeout`; returns the bytes read (0 on timeout).
    size_t readFor(std::chrono::microseconds timeout) {
        pollfd p{master_, POLLIN, 0};
        long long us = std::max<long long>(timeout.count(), 0);
        timespec wait{static_cast<time_t>(us / 1000000), static_cast<long>(us % 1000000) * 1000};
        int r = ppoll(&p, 1, &wait, nullptr);
        if (r <= 0) return 0;
        char buf[8192];
        ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) return 0;  // EIO once the program has closed the terminal
        seen_.append(buf, static_cast<size_t>(n));
        screen_.feed(std::string_view(buf, static_cast<size_t>(n)));
        total_ += static_cast<size_t>(n);
        return static_cast<size_t>(n);
    }

    const ScreenModel& screen() const { return screen_; }

    // Waits until the screen shows `text` anywhere; fails after `limit`.
    void waitScreen(std::string_view text, Clock::duration limit = 10s) {
        waitScreenFor([&](const ScreenModel& m) { return m.contains(text); }, std::string(text),
                      limit);
    }
    void waitScreenFor(const std::function<bool(const ScreenModel&)>& shown,
                       const std::string& what, Clock::duration limit = 10s) {
        auto end = Clock::now() + limit;
        while (!shown(screen_)) {
            auto now = Clock::now();
            if (now >= end || exited()) die(what + " did not show; the screen:\n" + screen_.dump());
            readFor(std::chrono::duration_cast<std::chrono::microseconds>(end - now));
        }
    }

    // Reads everything that comes during `span`.
    void drainFor(Clock::duration span) {
        auto end = Clock::now() + span;
        for (auto now = Clock::now(); now < end; now = Clock::now())
            readFor(std::chrono::duration_cast<std::chrono::microseconds>(end - now));
    }

    // Waits until `token` has come back since the last forget(); fails after `limit`.
    void waitFor(std::string_view token, Clock::duration limit = 10s) {
        auto end = Clock::now() + limit;
        while (seen_.find(token) == std::string::npos) {
            auto now = Clock::now();
            if (now >= end || exited())
                die("'" + std::string(token) + "' did not come back; last output: " +
                    printable(seen_.substr(seen_.size() > 600 ? seen_.size() - 600 : 0)));
            readFor(std::chrono::duration_cast<std::chrono::microseconds>(end - now));
        }
    }

    void forget() { seen_.clear(); }
    const std::string& seen() const { return seen_; }
    size_t totalBytes() const { return total_; }

    bool exited() {
        if (ended_) return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            ended_ = true;
            status_ = status;
        }
        return ended_;
    }

    // Waits for the program to end; returns its wait status, or -1 if it did not end.
    int waitExit(Clock::duration limit) {
        auto end = Clock::now() + limit;
        while (!exited()) {
            if (Clock::now() >= end) return -1;
            readFor(10ms);
        }
        return status_;
    }

    static std::string printable(const std::string& s) {
        std::string out;
        for (unsigned char c : s) {
            if (c == 0x1b) out += "\\e";
            else if (c < 0x20 || c == 0x7f) {
                char b[8];
                std::snprintf(b, sizeof b, "\\x%02x", c);
                out += b;
            } else out += static_cast<char>(c);
        }
        return out;
    }

private:
    pid_t pid_ = -1;
    int master_ = -1;
    bool ended_ = false;
    int status_ = 0;
    std::string seen_;
    ScreenModel screen_;
    size_t total_ = 0;
};

// CPU time of a process in seconds: nanoseconds from schedstat where the kernel has it, else
// clock ticks from stat.
double cpuSeconds(pid_t pid) {
    std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
    unsigned long long ns = 0;
    if (sched >> ns) return static_cast<double>(ns) / 1e9;

    std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(statFile, line);
    auto close = line.rfind(')');
    if (close == std::string::npos) die("cannot read the program's CPU time");
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Fields after the name start with the state (field 3); utime and stime are 14 and 15.
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A field of /proc/PID/status, e.g. "VmRSS" (in kB) or "voluntary_ctxt_switches".
long long statusField(pid_t pid, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, name.size() + 1, name + ":") == 0)
            return std::atoll(line.c_str() + name.size() + 1);
    }
    return -1;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    auto rank = static_cast<size_t>(std::ceil(p * static_cast<double>(v.size())));
    return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Sleeps until the wall clock's fraction of a second is `fraction`: the program redraws its
// timers just after each whole second, so presses timed away from it are not confused with
// the once-a-second redraw.
void drainUntilFraction(Child& child, double fraction) {
    using namespace std::chrono;
    auto now = system_clock::now().time_since_epoch();
    auto intoSecond = duration_cast<microseconds>(now % 1s);
    auto target = microseconds(static_cast<long long>(fraction * 1e6));
    auto wait = target - intoSecond;
    if (wait < 20ms) wait += 1s;
    child.drainFor(wait);
}

const char* const kUsage =
    "usage: torvanex_probe path/to/torvanex [--idle=S] [--presses=N] [--gap=MS] [--laps=N] "
    "[--random-presses=N] [--random-gap=MS] [--seed=N] [--preload=LIBRARY] [--journal] "
    "[--follower] [--clients=N] [--publish[=URL]]";

// A timing screen measured with presses at random moments: how to open it and start its
// session, and where each press shows what it recorded.
struct TimingScreen {
    const char* name;
    char menuKey;
    std::function<void(Child&)> start;  // from the main menu to running timers
    struct Kart {
        std::string_view key;
        int column;  // where its entries start on the screen
    };
    std::vector<Kart> karts;
    int firstRow, lastRow;  // the rows its entries are drawn on
    int intervals;          // split lines per lap (their interval number shows), or 0 for laps
    bool inTurn;            // the next key is trapped only once the press before is handled
};

// The fields that show a kart's nth recorded entry: its lap number, right-aligned in three
// characters (wider from 1000 on), then for a split line the interval number in the seventh
// character. The mark that closes a split lap also shows its lap line (blanks there), which
// on a full column is drawn over the interval line until the column scrolls at its next tick.
std::vector<std::string> entryFields(int n, int intervals) {
    int lap = intervals > 0 ? (n - 1) / intervals + 1 : n;
    char number[16];
    std::snprintf(number, sizeof number, "%3d", lap);
    const std::string field = number;
    if (intervals == 0) return {field};
    const std::size_t blanks =
        static_cast<std::size_t>(std::max(1, 6 - static_cast<int>(field.size())));
    const int interval = (n - 1) % intervals + 1;
    std::vector<std::string> fields{field + std::string(blanks, ' ') + std::to_string(interval)};
    if (interval == intervals) fields.push_back(field + std::string(blanks + 3, ' '));
    return fields;
}

// Presses of the karts in turn, each written a random time (up to the gap) after the one
// before (after it has been handled, on a screen that takes its keys in turn). A press is
// timed from its write to the read that brings the screen showing its entry.
struct RandomPressFigures {
    std::vector<double> delays;  // ms
    double largestPhase = 0;     // ms into the clock's second at which the slowest came
    int lost = 0;
    int nearTick = 0;  // written within 10 ms after the once-a-second wake-up
};

RandomPressFigures pressAtRandomMoments(Child& child, const TimingScreen& screen, int presses,
                                        double gapMs, std::mt19937& random) {
    using namespace std::chrono;
    RandomPressFigures figures;
    const std::size_t karts = screen.karts.size();
    std::vector<int> recorded(karts, 0);  // entries each kart has had asked of it
    struct Waiting {
        bool active = false;
        std::vector<std::string> fields;
        Clock::time_point sent;
        double phase = 0;  // ms into the clock's second
    };
    std::vector<Waiting> waiting(karts);
    std::uniform_real_distribution<double> gap(0, gapMs);
    // One press in 40 is aimed at the first milliseconds after the once-a-second wake-up of
    // the loop (the clock's whole second and 10 ms), where a pass has just polled.
    std::uniform_real_distribution<double> afterTick(10, 16);
    std::bernoulli_distribution aimed(1.0 / 40);

    auto look = [&] {
        auto now = Clock::now();
        for (std::size_t k = 0; k < karts; ++k) {
            Waiting& w = waiting[k];
            if (!w.active) continue;
            for (int row = screen.firstRow; row <= screen.lastRow && w.active; ++row) {
                for (const std::string& field : w.fields) {
                    if (child.screen().text(row, screen.karts[k].column,
                                            static_cast<int>(field.size())) == field) {
                        double delay = duration<double, std::milli>(now - w.sent).count();
                        if (figures.delays.empty() ||
                            delay > *std::max_element(figures.delays.begin(), figures.delays.end()))
                            figures.largestPhase = w.phase;
                        figures.delays.push_back(delay);
                        w.active = false;
                        break;
                    }
                }
            }
            if (w.active && now - w.sent > 3s) {  // not handled: the press was lost
                ++figures.lost;
                --recorded[k];
                w.active = false;
            }
        }
    };
    auto readUntil = [&](Clock::time_point end) {
        for (auto now = Clock::now(); now < end; now = Clock::now()) {
            child.readFor(duration_cast<microseconds>(end - now));
            look();
        }
    };
    auto anyWaiting = [&] {
        return std::any_of(waiting.begin(), waiting.end(),
                           [](const Waiting& w) { return w.active; });
    };

    Clock::time_point last = Clock::now();
    for (int i = 0; i < presses; ++i) {
        const std::size_t k = static_cast<std::size_t>(i) % karts;
        while (waiting[k].active || (screen.inTurn && anyWaiting())) {
            child.readFor(1ms);
            look();
            if (screen.inTurn && !anyWaiting()) last = Clock::now();
        }
        Clock::time_point at;
        if (aimed(random)) {
            auto wall = system_clock::now().time_since_epoch();
            auto into = duration_cast<microseconds>(wall % 1s);
            auto target = microseconds(static_cast<long long>(afterTick(random) * 1000));
            auto wait = target - into;
            if (wait < 0us) wait += 1s;
            at = Clock::now() + wait;
        } else {
            at = last + duration_cast<Clock::duration>(duration<double, std::milli>(gap(random)));
        }
        readUntil(at);
        Waiting& w = waiting[k];
        w.fields = entryFields(++recorded[k], screen.intervals);
        w.sent = Clock::now();
        w.active = true;
        auto phase = duration_cast<microseconds>(system_clock::now().time_since_epoch() % 1s);
        child.send(screen.karts[k].key);
        last = w.sent;
        w.phase = static_cast<double>(phase.count()) / 1000;
        if (phase >= 10ms && phase < 20ms) ++figures.nearTick;
    }
    while (anyWaiting()) {
        child.readFor(1ms);
        look();
    }
    return figures;
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // "--name=value": the name with its '=', and the value after it.
        const std::size_t eq = a.find('=');
        const std::string name = eq == std::string::npos ? std::string() : a.substr(0, eq + 1);
        const char* v = eq == std::string::npos ? "" : a.c_str() + eq + 1;
        if (name == "--idle=") o.idleSeconds = std::atof(v);
        else if (name == "--presses=") o.presses = std::atoi(v);
        else if (name == "--gap=") o.gapMs = std::atoi(v);
        else if (name == "--laps=") o.laps = std::atoi(v);
        else if (name == "--random-presses=") o.randomPresses = std::atoi(v);
        else if (name == "--random-gap=") o.randomGapMs = std::atof(v);
        else if (name == "--seed=") o.seed = static_cast<unsigned>(std::strtoul(v, nullptr, 10));
        else if (name == "--preload=") o.preload = v;
        else if (a == "--journal") o.journal = true;
        else if (a == "--follower") o.journal = o.follower = o.followGiven = true;
        else if (name == "--clients=") o.clients = std::max(1, std::atoi(v));
        else if (a == "--publish") o.journal = o.follower = o.publish = true;
        else if (name == "--publish=") {
            o.journal = o.follower = o.publish = true;
            o.publishUrl = v;
        } else if (!a.empty() && a[0] != '-' && o.program.empty()) o.program = a;
        else die(kUsage);
    }
    if (o.program.empty()) die(kUsage);
    o.follow = !o.publish || o.followGiven;
    o.program = std::filesystem::absolute(o.program).string();
    if (access(o.program.c_str(), X_OK) != 0) die("no program at " + o.program);
    if (!o.preload.empty()) {
        o.preload = std::filesystem::absolute(o.preload).string();
        if (access(o.preload.c_str(), R_OK) != 0) die("no library at " + o.preload);
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    Options opt = parse(argc, argv);
    signal(SIGPIPE, SIG_IGN);

    // The program writes nothing unless a report is asked for, but keep it out of the
    // caller's folder anyway.
    std::string tmpl = (std::filesystem::temp_directory_path() / "tvx-probe.XXXXXX").string();
    if (!mkdtemp(tmpl.data())) die("mkdtemp failed");
    std::filesystem::path dir = tmpl;

    int exitCode = 0;
    {
        // The journal on, in the probe's folder, or off: a state folder that cannot be made.
        setenv("XDG_STATE_HOME", opt.journal ? (dir / "state").c_str() : "/dev/null", 1);
        std::printf("journal %s\n", opt.journal ? "on" : "off");
        Child child(opt.program, dir, opt.preload);

        // Units, then Format 2 with its identifier screen, then the timing screen.
        child.waitFor("ENGLISH");
        child.forget();
        child.send("i\r");
        child.waitFor("SELECT");
        child.forget();
        child.send("2");
        child.waitFor("CONTINUE");
        child.forget();
        child.send("9");
        child.waitFor("Quit");
        child.drainFor(300ms);

        // F9 starts the session; F1 to F3 start three lap timers.
        child.send(kF9);
        child.drainFor(300ms);
        for (auto key : {kF1, kF2, kF3}) {
            child.send(key);
            child.drainFor(100ms);
        }
        child.drainFor(1500ms);
        long long rssStart = statusField(child.pid(), "VmRSS");

        // (a) Idle: nothing pressed, the timers and the status line tick.
        double cpu0 = cpuSeconds(child.pid());
        long long wake0 = statusField(child.pid(), "voluntary_ctxt_switches") +
                          statusField(child.pid(), "nonvoluntary_ctxt_switches");
        size_t bytes0 = child.totalBytes();
        auto t0 = Clock::now();
        child.drainFor(std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(opt.idleSeconds)));
        double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        double cpu = cpuSeconds(child.pid()) - cpu0;
        long long wakes = statusField(child.pid(), "voluntary_ctxt_switches") +
                          statusField(child.pid(), "nonvoluntary_ctxt_switches") - wake0;
        size_t idleBytes = child.totalBytes() - bytes0;

        if (opt.preload.empty()) std::printf("the program as built:\n");
        else std::printf("the program with %s preloaded:\n", opt.preload.c_str());
        std::printf("idle timing screen, 3 lap timers running, %.1f s:\n", wall);
        std::printf("  CPU            %.3f %% of one core (%.1f ms)   goal: at most 1 %%\n",
                    100.0 * cpu / wall, cpu * 1000);
        std::printf("  wake-ups       %.1f per second\n", static_cast<double>(wakes) / wall);
        std::printf("  output         %.0f bytes per second%s\n",
                    static_cast<double>(idleBytes) / wall,
                    idleBytes == 0 ? "  (nothing drawn: are the timers running?)" : "");

        // (b) Latency: F1..F3 (each press completes a lap and draws it), written at the
        // tenths .1 .3 .5 .7 .9 of the wall clock's second when the gap is 200 ms.
        struct Latency {
            std::vector<double> first, last;
            std::vector<Clock::time_point> sent;
            int missed = 0;
        };
        const std::string_view keys[] = {kF1, kF2, kF3};
        int pressed = 0;
        auto measure = [&](Latency& figures) {
            for (int i = 0; i < opt.presses; ++i, ++pressed) {
                if (opt.gapMs == 200) drainUntilFraction(child, 0.1 + 0.2 * (pressed % 5));
                else child.drainFor(std::chrono::milliseconds(opt.gapMs));
                size_t before = child.totalBytes();
                auto sent = Clock::now();
                child.send(keys[pressed % 3]);
                figures.sent.push_back(sent);
                auto limit = sent + 100ms;
                Clock::time_point firstAt{}, lastAt{};
                // The first bytes, then the rest of the update until 20 ms of quiet.
                while (Clock::now() < limit) {
                    auto wait = firstAt == Clock::time_point{}
                                    ? std::chrono::duration_cast<std::chrono::microseconds>(
                                          limit - Clock::now())
                                    : std::chrono::microseconds(20000);
                    if (child.readFor(wait) == 0) {
                        if (firstAt != Clock::time_point{}) break;
                        continue;
                    }
                    lastAt = Clock::now();
                    if (firstAt == Clock::time_point{}) firstAt = lastAt;
                }
                if (child.totalBytes() == before) {
                    ++figures.missed;
                    continue;
                }
                figures.first.push_back(
                    std::chrono::duration<double, std::milli>(firstAt - sent).count());
                figures.last.push_back(
                    std::chrono::duration<double, std::milli>(lastAt - sent).count());
            }
        };
        auto report = [&](const char* what, const Latency& f) {
            std::printf(
                "  %sfirst bytes    median %.3f ms, 95th percentile %.3f ms, max %.3f ms"
                "   goal: median under 2 ms\n",
                what, median(f.first), percentile(f.first, 0.95), percentile(f.first, 1.0));
            std::printf("  %swhole update   median %.3f ms, 95th percentile %.3f ms\n", what,
                        median(f.last), percentile(f.last, 0.95));
            if (f.missed)
                std::printf("  %s%d presses drew nothing within 100 ms\n", what, f.missed);
        };
        if (!opt.follower) {
            Latency alone;
            measure(alone);
            std::printf("F-key to changed cells, %zu presses %d ms apart:\n", alone.first.size(),
                        opt.gapMs);
            report("", alone);
        } else {
            // Eight blocks without and with a follower in turn, so a drift of the machine falls on
            // both alike. The follower's output is read all the time by a thread of its own,
            // each read with its moment, so that its terminal never fills.
            Latency without, with;
            std::vector<double> followerDelays;
            int followerMissed = 0;
            std::size_t eventBytes = 0;  // what the live server sent its clients
            std::optional<PublishSink> sink;
            if (opt.publish && opt.publishUrl.empty()) sink.emplace();
            const std::string publishUrl = sink ? sink->url() : opt.publishUrl;
            for (int block = 0; block < 8; ++block) {
                if (block % 2 == 0) {
                    measure(without);
                    continue;
                }
                std::optional<Child> follower;
                if (opt.follow) {
                    follower.emplace(opt.program, dir, opt.preload,
                                     std::vector<std::string>{"--follow"});
                    follower->waitScreen("10Quit");
                    follower->drainFor(500ms);
                }
                // The live server beside it too, on a port of its own, with its clients on its
                // event stream, read all the time so the server sends every update; with
                // --publish, publishing every update as well.
                std::vector<std::string> serve{"--serve", "--listen", "127.0.0.1:0"};
                if (opt.publish) serve.insert(serve.end(), {"--publish", publishUrl});
                Child server(opt.program, dir, opt.preload, serve);
                server.forget();
                server.waitFor("/\r\n");
                const std::string& said = server.seen();
                const std::size_t colon = said.find("127.0.0.1:");
                if (colon == std::string::npos) die("--serve printed no address");
                const int port = std::atoi(said.c_str() + colon + 10);
                std::vector<std::unique_ptr<EventClient>> events;
                events.reserve(static_cast<std::size_t>(opt.clients));
                for (int c = 0; c < opt.clients; ++c)
                    events.push_back(std::make_unique<EventClient>(port));
                std::atomic<bool> serverStop{false};
                std::thread serverDrain([&] {
                    while (!serverStop) {
                        server.readFor(5ms);
                        for (auto& e : events) e->readFor(0ms);
                    }
                });
                std::vector<Clock::time_point> reads;
                std::atomic<bool> stop{false};
                std::thread reader([&] {
                    while (!stop && follower) {
                        if (follower->readFor(20ms) > 0) reads.push_back(Clock::now());
                    }
                });
                const std::size_t from = with.sent.size();
                measure(with);
                child.drainFor(200ms);
                stop = true;
                reader.join();
                // The follower's answer to a press: its first output after it, before the next.
                for (std::size_t i = from; follower && i < with.sent.size(); ++i) {
                    auto next =
                        i + 1 < with.sent.size() ? with.sent[i + 1] : Clock::time_point::max();
                    auto at = std::upper_bound(reads.begin(), reads.end(), with.sent[i]);
                    if (at == reads.end() || *at >= next) {
                        ++followerMissed;
                        continue;
                    }
                    followerDelays.push_back(
                        std::chrono::duration<double, std::milli>(*at - with.sent[i]).count());
                }
                serverStop = true;
                serverDrain.join();
                for (auto& e : events) {
                    if (e->bytes() == 0) die("the live server sent a client nothing");
                    eventBytes += e->bytes();
                }
                kill(server.pid(), SIGTERM);
                if (server.waitExit(5s) == -1) die("--serve did not end on SIGTERM");
                if (follower) {
                    follower->send("q");
                    if (follower->waitExit(5s) == -1) die("the follower did not leave on q");
                }
            }
            std::printf(
                "F-key to changed cells, side by side: %zu presses without and %zu with "
                "%s`torvanex --serve%s` (%d client(s) on its event stream) "
                "beside, %d ms apart, in alternating blocks of %d:\n",
                without.first.size(), with.first.size(),
                opt.follow ? "`torvanex --follow` and " : "", opt.publish ? " --publish" : "",
                opt.clients, opt.gapMs, opt.presses);
            report("without them      ", without);
            report("with them         ", with);
            std::printf("  the live server sent its clients %zu bytes\n", eventBytes);
            if (sink) std::printf("  the publish endpoint took %ld updates\n", sink->posts());
            if (opt.follow)
                std::printf(
                    "  the follower's own screen: from the press to its first bytes   median %.3f "
                    "ms, 95th percentile %.3f ms, max %.3f ms%s\n",
                    median(followerDelays), percentile(followerDelays, 0.95),
                    percentile(followerDelays, 1.0),
                    followerMissed ? (" (" + std::to_string(followerMissed) + " not seen)").c_str()
                                   : "");
        }

        // (c) Memory.
        std::printf("resident memory:\n");
        std::printf("  on the timing screen   VmRSS %lld kB\n", rssStart);
        std::printf("  after the presses      VmRSS %lld kB (peak VmHWM %lld kB)\n",
                    statusField(child.pid(), "VmRSS"), statusField(child.pid(), "VmHWM"));

        if (opt.laps > 0) {
            // Every kart marked `laps` more times, a few milliseconds apart.
            const std::string_view all[] = {kF1, kF2, kF3, kF4, kF5};
            for (int lap = 0; lap < opt.laps; ++lap) {
                for (auto key : all) {
                    child.send(key);
                    child.drainFor(1ms);
                }
            }
            child.drainFor(1500ms);
            std::printf(
                "  after %d more laps in each of 5 columns   VmRSS %lld kB (peak VmHWM "
                "%lld kB)   goal: under 10 MB\n",
                opt.laps, statusField(child.pid(), "VmRSS"), statusField(child.pid(), "VmHWM"));
        }

        // F10 back to the menu.
        child.forget();
        child.send(kF10);
        child.waitFor("SELECT");
        child.drainFor(100ms);

        // (d) Presses at random moments on each timing screen.
        if (opt.randomPresses > 0) {
            auto notShown = [](std::string_view text) {
                return [text](const ScreenModel& m) { return !m.contains(text); };
            };
            const TimingScreen screens[] = {
                {"race",
                 '1',
                 [&](Child& c) {
                     c.waitScreen("Initiz");
                     c.send(kF9);
                     c.waitScreen("AlStrt");
                     c.send(kF5);  // every kart's lap starts at once
                     c.waitScreenFor(notShown("AlStrt"), "the race after the all start");
                 },
                 {{kF1, 1}, {kF2, 32}, {kF3, 64}},
                 5,
                 23,
                 0,
                 true},
                {"practice",
                 '2',
                 [&](Child& c) {
                     c.waitScreen("CONTINUE");
                     c.send("9");
                     c.waitScreen("9Initiz");
                     c.send(kF9);
                     // F9 is labelled until the session has started (F7 is not offered when
                     // the tables hold another format's session).
                     c.waitScreenFor(notShown("Initiz"), "the practice session");
                     for (auto key : {kF1, kF2, kF3, kF4, kF5}) c.send(key);  // first marks
                 },
                 {{kF1, 1}, {kF2, 16}, {kF3, 32}, {kF4, 48}, {kF5, 64}},
                 5,
                 23,
                 0,
                 false},
                {"split",
                 '3',
                 [&](Child& c) {
                     c.waitScreen("(9)  CONTINUE");
                     c.send("6");
                     c.waitScreen("Number of intervals =?");
                     c.send("2\r");
                     c.waitScreen("Intervals   2");
                     c.send("9");
                     c.waitScreen("Lap Int");
                     for (auto key : {kF1, kF2, kF3}) c.send(key);  // first marks
                 },
                 {{kF1, 1}, {kF2, 25}, {kF3, 55}},
                 5,
                 22,
                 2,
                 false},
            };
            std::mt19937 random(opt.seed);
            std::printf(
                "presses at random moments, %d on each timing screen, gaps up to %.0f ms "
                "(one in 40 aimed just after the once-a-second wake-up):\n",
                opt.randomPresses, opt.randomGapMs);
            std::printf(
                "  from the write to the screen showing the entry   goal: median under "
                "2 ms, max under 5 ms\n");
            for (const TimingScreen& screen : screens) {
                child.waitScreen("PRESS KEY TO SELECT");
                child.send(std::string(1, screen.menuKey));
                screen.start(child);
                child.drainFor(1500ms);  // the timers are running
                RandomPressFigures f =
                    pressAtRandomMoments(child, screen, opt.randomPresses, opt.randomGapMs, random);
                std::printf(
                    "  %-9s median %.3f ms, 99th percentile %.3f ms, max %.3f ms (written "
                    "%.1f ms into a second)   %d within 10 ms after a wake-up, %d lost\n",
                    screen.name, median(f.delays), percentile(f.delays, 0.99),
                    percentile(f.delays, 1.0), f.largestPhase, f.nearTick, f.lost);
                if (f.lost) exitCode = 1;
                child.drainFor(100ms);
                child.send(kF10);
                child.waitScreen("PRESS KEY TO SELECT");
            }
            if (child.screen().unknownSequences() != 0)
                std::printf("  (%ld output sequences the probe's screen model does not know)\n",
                            child.screen().unknownSequences());
        }

        // Escape and y end the program.
        child.forget();
        child.send("\x1b");
        child.waitFor("Really");
        child.send("y\r");
        int status = child.waitExit(5s);
        if (status == -1) {
            std::printf("the program did not end after the quit question\n");
            exitCode = 1;
        } else if (WIFEXITED(status)) {
            std::printf("program ended with status %d\n", WEXITSTATUS(status));
            if (WEXITSTATUS(status) != 0) exitCode = 1;
        } else {
            std::printf("program ended by signal %d\n", WTERMSIG(status));
            exitCode = 1;
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return exitCode;
}
