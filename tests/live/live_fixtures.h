#pragma once
// The live server in the test's own process, on 127.0.0.1 and a port the system picks, over
// a state folder of the test's own; sessions written as the timing program journals them;
// and a plain HTTP client whose every read is bounded in time.
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "live/serve.h"
#include "store/journal_store.h"
#include "support/files.h"

namespace tvx::test {

// The replay the program hands to the live views.
SessionSource::Replay programReplay();

// A session being timed: its journal created and held as the timing program holds it, keys
// appended one line at a time.
class TimedRace {
public:
    // A race whose menu visit ("1") and F9 came at `start`, its start (F5) a second later.
    TimedRace(const std::string& folder, Hundredths start);
    // A practice session instead: the karts' identifiers typed at its set-up (kart 1 first)
    // and F9 at `start`; each kart's first mark then starts its lap.
    TimedRace(const std::string& folder, Hundredths start, const std::vector<std::string>& names);
    // A split session instead: `intervals` typed at its set-up, its clock running from `start`.
    struct Split {
        int intervals;
    };
    TimedRace(const std::string& folder, Hundredths start, Split split);
    void key(Hundredths at, const KeyText& key);
    // One lap of the three karts: F1 at `at`, F2 and F3 1.53 s and 2.87 s after it.
    void round(Hundredths at);
    void finish();  // F10 at the menu, Escape, y: the quit confirmed
    std::string path() const { return file_ ? file_->path() : path_; }

private:
    JournalStore store_;
    std::unique_ptr<JournalFile> file_;
    std::string path_;
    Hundredths last_{};
};

// LiveService running on its own thread until the fixture ends.
class RunningService {
public:
    explicit RunningService(const std::string& folder, ServerLimits limits = {});
    ~RunningService();
    RunningService(const RunningService&) = delete;
    RunningService& operator=(const RunningService&) = delete;
    unsigned port() const { return service_.port(); }
    const std::string& problem() const { return problem_; }

private:
    LiveService service_;
    std::string problem_;
    int stop_ = -1;
    std::thread thread_;
};

struct Reply {
    int status = 0;  // 0: no reply within the time
    std::string head, body;
    std::string header(const std::string& name) const;  // the first value, empty when absent
};

// A connection to 127.0.0.1:port, from another loopback address (127.0.0.x) when `from`
// names one; every wait on it ends by `limit`.
class Client {
public:
    explicit Client(unsigned port, const std::string& from = "");
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    bool connected() const { return fd_ >= 0; }
    bool send(const std::string& bytes);
    // Reads until the reply is whole (its length, or the close) or the time is up.
    Reply reply(std::chrono::milliseconds limit = std::chrono::milliseconds(3000));
    // Reads until `text` has arrived; what came, or nothing when it did not in time.
    std::optional<std::string> readUntil(const std::string& text, std::chrono::milliseconds limit);
    // Whether the server closed the connection within the time.
    bool closedWithin(std::chrono::milliseconds limit);
    std::string received;

private:
    int fd_ = -1;
};

// One GET (or another method) on a fresh connection.
Reply request(unsigned port, const std::string& method, const std::string& path,
              const std::string& extraHeaders = "");

}  // namespace tvx::test
