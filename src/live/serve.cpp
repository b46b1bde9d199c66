#include "live/serve.h"

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "live/listen_address.h"
#include "live/live_feed.h"
#include "live/qr_text.h"

namespace tvx {

namespace {

int refuse(const Error& error) {
    std::fprintf(stderr, "torvanex: %s\n", error.text().c_str());
    return 1;
}

}  // namespace

LiveService::LiveService(const std::string& folder, const SessionSource::Replay& replay,
                         ServerLimits limits)
    : source_(folder, replay), feed_(source_), server_(feed_, limits), limits_(limits) {
    addSink([this](const LiveEvent&) { server_.published(); });
}

Status LiveService::start(const std::string& address, unsigned port) {
    if (Status following = feed_.start(); !following) return following;
    return server_.start(address, port);
}

void LiveService::run(int stopFd) {
    using Clock = std::chrono::steady_clock;
    const auto keepAlive = std::chrono::seconds(limits_.keepAliveSeconds);
    auto nextKeepAlive = Clock::now() + keepAlive;
    for (;;) {
        pollfd fds[2] = {{feed_.fd(), POLLIN, 0}, {stopFd, POLLIN, 0}};
        const auto wait =
            std::chrono::ceil<std::chrono::milliseconds>(nextKeepAlive - Clock::now());
        const int ready = ::poll(fds, 2, static_cast<int>(std::max<long long>(0, wait.count())));
        if (ready < 0 && errno != EINTR) break;
        if (fds[1].revents & POLLIN) break;
        if (fds[0].revents & POLLIN) {
            for (const auto& event : feed_.update())
                for (const Sink& sink : sinks_) sink(*event);
        }
        if (Clock::now() >= nextKeepAlive) {
            server_.keepAlive();
            nextKeepAlive = Clock::now() + keepAlive;
        }
    }
    server_.stop();
}

int runServe(const ServeOptions& options, const SessionSource::Replay& replay) {
    const Result<ListenAddress> where = parseListenAddress(options.listen.value_or(""));
    if (!where) return refuse(where.error());

    // The signals are taken from a descriptor by this thread alone; the server's thread,
    // started after, inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &signals, &previous);
    std::signal(SIGPIPE, SIG_IGN);
    const int signalFd = ::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signalFd < 0)
        return refuse(Error{Fault::CannotTakeSignals, {}, std::strerror(errno), errno});

    int status = 0;
    {
        LiveService service(options.folder, replay, options.limits);
        if (Status started = service.start(where->address, where->port); !started) {
            status = refuse(started.error());
        } else {
            const std::string url = pageUrl(where->address, service.port());
            std::printf("%s\n", url.c_str());
            if (::isatty(STDOUT_FILENO)) std::fputs(qrText(url).c_str(), stdout);
            std::fflush(stdout);
            service.run(signalFd);
        }
    }
    // Taken, so that it is not delivered when the mask is put back.
    signalfd_siginfo taken{};
    while (::read(signalFd, &taken, sizeof taken) == sizeof taken) {
    }
    ::close(signalFd);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return status;
}

}  // namespace tvx
