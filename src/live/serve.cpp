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
#include <string_view>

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

void LiveService::publishTo(const std::string& url, PublisherLimits limits, Publisher::Say say) {
    StateChannel state{stateChannelUrl(url), [this] {
                           // The live answer with its clock read now: the moment it was made
                           // goes with it (the channel's Last-Modified), so a viewer's clock
                           // runs on from there.
                           std::shared_ptr<const Published> now = feed_.current();
                           return now ? feed_.liveBody(*now, false).bytes : std::string("null");
                       }};
    publisher_ = std::make_unique<Publisher>(
        url,
        [this] {
            // A whole session: the live answer as it stands, under the stream's own name.
            std::shared_ptr<const Published> now = feed_.current();
            if (!now) return OutgoingEvent{0, "session", "null"};
            return OutgoingEvent{now->event, "session", now->liveText()};
        },
        limits, std::move(say), std::move(state));
    // Each event as the local stream sends it; the session as it stands as well when it is a
    // new one, and otherwise at most every kStateEvery.
    addSink([this](const LiveEvent& e) {
        publisher_->post({e.id, e.name, e.data});
        publishedEvent_ = e.id;
        if (e.name == "session" || std::chrono::steady_clock::now() >= nextState_) publishState();
    });
}

void LiveService::publishState() {
    publisher_->postState();
    stateEvent_ = publishedEvent_;
    nextState_ = std::chrono::steady_clock::now() + kStateEvery;
}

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
    // The endpoint gets the session as it stands first, on both channels (a viewer that
    // stayed through a restart of the server takes its numbers from there), then each change.
    if (publisher_) {
        std::shared_ptr<const Published> now = feed_.current();
        publisher_->post({now->event, "session", now->liveText()});
        publishedEvent_ = now->event;
        publishState();
    }
    for (;;) {
        pollfd fds[2] = {{feed_.fd(), POLLIN, 0}, {stopFd, POLLIN, 0}};
        // The state that is behind the last event follows it within kStateEvery.
        const bool stateBehind = publisher_ && stateEvent_ != publishedEvent_;
        const auto next = stateBehind ? std::min(nextKeepAlive, nextState_) : nextKeepAlive;
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now());
        const int ready = ::poll(fds, 2, static_cast<int>(std::max<long long>(0, wait.count())));
        if (ready < 0 && errno != EINTR) break;
        if (fds[1].revents & POLLIN) break;
        if (fds[0].revents & POLLIN) {
            for (const auto& event : feed_.update())
                for (const Sink& sink : sinks_) sink(*event);
        }
        if (publisher_ && stateEvent_ != publishedEvent_ && Clock::now() >= nextState_)
            publishState();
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
    if (options.publish && !options.publish->starts_with("http://") &&
        !options.publish->starts_with("https://"))
        return refuse(Error{Fault::NotAPublishEndpoint, *options.publish, {}});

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
        if (options.publish)
            service.publishTo(*options.publish, {}, [](const std::string& line) {
                std::fprintf(stderr, "torvanex: %s\n", line.c_str());
            });
        if (Status started = service.start(where->address, where->port); !started) {
            status = refuse(started.error());
        } else {
            // One line per address, the first the one in the QR code.
            const std::vector<PageAddress> urls =
                pageAddresses(where->address, service.port(), machineAddresses());
            for (const PageAddress& a : urls) {
                if (a.network.empty()) std::printf("%s\n", a.url.c_str());
                else std::printf("%s  %s\n", a.url.c_str(), a.network.c_str());
            }
            if (::isatty(STDOUT_FILENO)) std::fputs(qrText(urls.front().url).c_str(), stdout);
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
