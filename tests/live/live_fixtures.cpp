/*
 * Builds session journals by appending one key event at a time, runs the live service over a state
 * folder, and talks to it through a raw loopback socket. The journal constructors replay the
 * keystrokes of a set-up, so later keys continue a session already begun. The service runs on a
 * thread that an eventfd stops. On the client side, reads append to one buffer that is searched
 * again after each read, so replies, stream text and the wait for a close share what has arrived.
 */
#include "live/live_fixtures.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>

#include "shell/program.h"
#include "shell/recovery.h"

namespace tvx::test {

namespace {

using Clock = std::chrono::steady_clock;

JournalHeader raceAt(Hundredths start, const char* format = "race") {
    JournalHeader h;
    h.origin = {2026, 12, 23};
    h.format = format;
    h.start = start;
    h.snapshot.unitsSign = -1;  // the units were chosen at start-up; the menu came next
    return h;
}

}  // namespace

SessionSource::Replay programReplay() { return replayProgram(programActions()); }

TimedRace::TimedRace(const std::string& folder, Hundredths start) : store_(folder) {
    Result<JournalStore::Opened> opened = store_.create(raceAt(start));
    // A failed create leaves the file null; keys then only move the last reading and the path
    // stays empty.
    if (opened) file_ = std::move(opened->file);
    // Kept apart from the file so that the path can still be asked for after the session is
    // finished and its file released.
    if (file_) path_ = file_->path();
    key(start, KeyText(1, '1'));
    key(start, keys::F(9));
    key(start + Hundredths{100}, keys::F(5));
}

TimedRace::TimedRace(const std::string& folder, Hundredths start,
                     const std::vector<std::string>& names)
    : store_(folder) {
    Result<JournalStore::Opened> opened = store_.create(raceAt(start, "pract"));
    if (opened) file_ = std::move(opened->file);
    if (file_) path_ = file_->path();
    key(start, KeyText(1, '2'));
    // Each name is its kart's digit, its letters one key each, then Enter: "Blue" and "Red" give 1
    // B l u e Enter 2 R e d Enter. The digit is a single character, so this holds for at most nine
    // names.
    for (std::size_t k = 0; k < names.size(); ++k) {
        key(start, KeyText(1, static_cast<char>('1' + k)));
        for (char c : names[k]) key(start, KeyText(1, c));
        key(start, KeyText(1, '\r'));
    }
    key(start, KeyText(1, '9'));
    key(start, keys::F(9));
}

TimedRace::TimedRace(const std::string& folder, Hundredths start, Split split) : store_(folder) {
    Result<JournalStore::Opened> opened = store_.create(raceAt(start, "split"));
    if (opened) file_ = std::move(opened->file);
    if (file_) path_ = file_->path();
    key(start, KeyText(1, '3'));
    key(start, KeyText(1, '6'));
    // One digit is typed, so the intervals must be 0 to 9.
    key(start, KeyText(1, static_cast<char>('0' + split.intervals)));
    key(start, KeyText(1, '\r'));
    key(start, KeyText(1, '9'));
}

void TimedRace::key(Hundredths at, const KeyText& key) {
    last_ = at;
    // A fixture journal on a temporary folder: a failed append shows in what the tests read.
    if (file_) (void)file_->appendEvent(JournalEvent::keyAt(at, key));
}

void TimedRace::round(Hundredths at) {
    key(at, keys::F(1));
    key(at + Hundredths{153}, keys::F(2));
    key(at + Hundredths{287}, keys::F(3));
}

void TimedRace::finish() {
    // This call moves the last reading on by a second, so the Escape and y after it carry the same
    // reading as F10.
    key(last_ + Hundredths{100}, keys::F(10));
    key(last_, keys::escape());
    key(last_, KeyText(1, 'y'));
    if (file_) file_->appendEvent(JournalEvent::of(EventKind::End));
    // Releases the journal; keys sent after this are not written.
    file_.reset();
}

RunningService::RunningService(const std::string& folder, ServerLimits limits)
    : service_(folder, programReplay(), limits) {
    // Port 0 lets the system pick a free one. On failure no thread starts and the stop descriptor
    // stays -1, which the destructor allows for.
    if (Status started = service_.start("127.0.0.1", 0); !started) {
        problem_ = started.error().text();
        return;
    }
    stop_ = ::eventfd(0, EFD_CLOEXEC);
    thread_ = std::thread([this] { service_.run(stop_); });
}

RunningService::~RunningService() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        // An eventfd takes writes of eight bytes. If the write failed, the join below could wait
        // forever, so the process ends instead.
        if (::write(stop_, &one, sizeof one) != sizeof one) std::terminate();
        thread_.join();
    }
    // Closed only after the join, since the thread uses it until then.
    if (stop_ >= 0) ::close(stop_);
}

std::string Reply::header(const std::string& name) const {
    // The leading line break makes the name match only at the start of a header line, not inside a
    // value. Lowering keeps the length, so a position found in the copy holds in the head, whose
    // own case is returned.
    std::string lower = head, wanted = "\r\n" + name + ":";
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : wanted) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t at = lower.find(wanted);
    if (at == std::string::npos) return {};
    const std::size_t from = head.find_first_not_of(' ', at + wanted.size());
    // The last header has no line break after it; the length then comes out larger than what is
    // left, and the value runs to the end of the head.
    return head.substr(from, head.find("\r\n", from) - from);
}

Client::Client(unsigned port, const std::string& from) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (!from.empty()) {
        sockaddr_in source{};
        source.sin_family = AF_INET;
        ::inet_pton(AF_INET, from.c_str(), &source.sin_addr);
        // The source port is left at zero, so the system picks it and only the address is fixed.
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<std::uint16_t>(port));
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

Client::~Client() {
    if (fd_ >= 0) ::close(fd_);
}

bool Client::send(const std::string& bytes) {
    std::size_t done = 0;
    while (fd_ >= 0 && done < bytes.size()) {
        // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE
        // and end the test process. A send may take only part of the bytes, hence the loop.
        const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return fd_ >= 0;
}

// One read, waiting at most until `deadline`: false at the end of the stream or the time.
static bool readSome(int fd, std::string& into, Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[8192];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
}

Reply Client::reply(std::chrono::milliseconds limit) {
    Reply r;
    const auto deadline = Clock::now() + limit;
    bool open = fd_ >= 0;
    for (int reads = 0; open && reads < 100000; ++reads) {
        const std::size_t end = received.find("\r\n\r\n");
        if (end != std::string::npos) {
            r.head = received.substr(0, end);
            const std::string length = r.header("Content-Length");
            // The 4 is the blank line's two CRLFs: a head of 100 bytes with a length of 20 is
            // whole at 124 bytes. Without a length, reading goes on to the close or the deadline.
            if (!length.empty() && received.size() >= end + 4 + std::stoul(length)) break;
        }
        open = readSome(fd_, received, deadline);
    }
    // Searched again because the loop can also end at a close or the deadline; a body cut short is
    // still returned, and a missing head leaves the status 0.
    const std::size_t end = received.find("\r\n\r\n");
    if (end == std::string::npos) return r;
    r.head = received.substr(0, end);
    r.body = received.substr(end + 4);
    // The code starts at offset 9, after "HTTP/1.1 ".
    if (r.head.starts_with("HTTP/1.")) r.status = std::atoi(r.head.c_str() + 9);
    return r;
}

std::optional<std::string> Client::readUntil(const std::string& text,
                                             std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (int reads = 0; reads < 100000; ++reads) {
        // Checked before reading, so text that an earlier call received counts at once.
        if (received.find(text) != std::string::npos) return received;
        if (!readSome(fd_, received, deadline)) break;
    }
    if (received.find(text) != std::string::npos) return received;
    return std::nullopt;
}

bool Client::closedWithin(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (int reads = 0; reads < 100000 && Clock::now() < deadline; ++reads) {
        pollfd p{fd_, POLLIN, 0};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // At least 1 ms, because the deadline may pass after the loop's check and a negative
        // timeout would make poll wait without end.
        if (::poll(&p, 1, static_cast<int>(std::max<long long>(1, left.count()))) <= 0)
            return false;
        char buffer[4096];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        // A reset counts as closed, as an orderly end does; data still arriving is kept and the
        // wait goes on.
        if (n <= 0) return true;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    return false;
}

Reply request(unsigned port, const std::string& method, const std::string& path,
              const std::string& extraHeaders) {
    Client c(port);
    // Asking for the close lets a reply without a length end before the time limit. Each extra
    // header must bring its own CRLF, as the blank line follows directly.
    c.send(method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
           extraHeaders + "\r\n");
    return c.reply();
}

}  // namespace tvx::test
