// Runs the real program on a pseudo-terminal of 80x25 and measures what a test cannot:
//   idle CPU of the practice timing screen with three running lap timers,
//   the time from an F-key written to the terminal to the first changed cells coming back,
//   resident memory (optionally after filling every column with many laps).
// Usage: torvanex_probe path/to/torvanex [--idle=SECONDS] [--presses=N] [--gap=MS] [--laps=N]
// This is a measurement, not a test: it prints figures and fails only if the program does not
// answer as expected.

#include <pty.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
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
    bool journal = false;  // sessions journaled in a state folder of the probe's own
};

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "probe: %s\n", what.c_str());
    std::exit(1);
}

// The program on the master side of a pseudo-terminal.
class Child {
public:
    Child(const std::string& program, const std::filesystem::path& dir) {
        winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        pid_ = forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ < 0) die(std::string("forkpty: ") + std::strerror(errno));
        if (pid_ == 0) {
            setenv("TERM", "xterm-256color", 1);
            unsetenv("LINES");
            unsetenv("COLUMNS");
            if (chdir(dir.c_str()) != 0) _exit(126);
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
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
        int ms = static_cast<int>((timeout.count() + 999) / 1000);
        int r = poll(&p, 1, std::max(ms, 0));
        if (r <= 0) return 0;
        char buf[8192];
        ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) return 0;  // EIO once the program has closed the terminal
        seen_.append(buf, static_cast<size_t>(n));
        total_ += static_cast<size_t>(n);
        return static_cast<size_t>(n);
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

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* name) -> const char* {
            size_t n = std::strlen(name);
            return a.compare(0, n, name) == 0 ? a.c_str() + n : nullptr;
        };
        if (auto v = value("--idle=")) o.idleSeconds = std::atof(v);
        else if (auto v = value("--presses=")) o.presses = std::atoi(v);
        else if (auto v = value("--gap=")) o.gapMs = std::atoi(v);
        else if (auto v = value("--laps=")) o.laps = std::atoi(v);
        else if (a == "--journal") o.journal = true;
        else if (!a.empty() && a[0] != '-' && o.program.empty()) o.program = a;
        else die("usage: torvanex_probe path/to/torvanex [--idle=S] [--presses=N] [--gap=MS] "
                 "[--laps=N] [--journal]");
    }
    if (o.program.empty())
        die("usage: torvanex_probe path/to/torvanex [--idle=S] [--presses=N] [--gap=MS] [--laps=N]");
    o.program = std::filesystem::absolute(o.program).string();
    if (access(o.program.c_str(), X_OK) != 0) die("no program at " + o.program);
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
        Child child(opt.program, dir);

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

        std::printf("idle timing screen, 3 lap timers running, %.1f s:\n", wall);
        std::printf("  CPU            %.3f %% of one core (%.1f ms)   goal: at most 1 %%\n",
                    100.0 * cpu / wall, cpu * 1000);
        std::printf("  wake-ups       %.1f per second\n", static_cast<double>(wakes) / wall);
        std::printf("  output         %.0f bytes per second%s\n",
                    static_cast<double>(idleBytes) / wall,
                    idleBytes == 0 ? "  (nothing drawn: are the timers running?)" : "");

        // (b) Latency: F1..F3 (each press completes a lap and draws it), written at the
        // tenths .1 .3 .5 .7 .9 of the wall clock's second when the gap is 200 ms.
        std::vector<double> first, last;
        const std::string_view keys[] = {kF1, kF2, kF3};
        int missed = 0;
        for (int i = 0; i < opt.presses; ++i) {
            if (opt.gapMs == 200) drainUntilFraction(child, 0.1 + 0.2 * (i % 5));
            else child.drainFor(std::chrono::milliseconds(opt.gapMs));
            size_t before = child.totalBytes();
            auto sent = Clock::now();
            child.send(keys[i % 3]);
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
                ++missed;
                continue;
            }
            first.push_back(std::chrono::duration<double, std::milli>(firstAt - sent).count());
            last.push_back(std::chrono::duration<double, std::milli>(lastAt - sent).count());
        }
        std::printf("F-key to changed cells, %zu presses %d ms apart:\n", first.size(), opt.gapMs);
        std::printf("  first bytes    median %.3f ms, 95th percentile %.3f ms, max %.3f ms"
                    "   goal: median under 2 ms\n",
                    median(first), percentile(first, 0.95), percentile(first, 1.0));
        std::printf("  whole update   median %.3f ms, 95th percentile %.3f ms\n", median(last),
                    percentile(last, 0.95));
        if (missed) std::printf("  %d presses drew nothing within 100 ms\n", missed);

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
            std::printf("  after %d more laps in each of 5 columns   VmRSS %lld kB (peak VmHWM "
                        "%lld kB)   goal: under 10 MB\n",
                        opt.laps, statusField(child.pid(), "VmRSS"),
                        statusField(child.pid(), "VmHWM"));
        }

        // F10 back to the menu, then Escape and y.
        child.forget();
        child.send(kF10);
        child.waitFor("SELECT");
        child.drainFor(100ms);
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
