#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace tvx {

// One update as it goes out: its number, its event name and its data (JSON text).
struct OutgoingEvent {
    unsigned long long id = 0;
    std::string name;
    std::string data;
};

struct PublisherLimits {
    std::size_t queue = 64;                   // updates waiting, at most
    std::chrono::milliseconds timeout{2000};  // one POST, connection included
    std::chrono::milliseconds retry{1000};    // after a failure, before the next try
};

// Where the session as it stands goes, apart from the updates: a channel whose newest
// message is what a viewer loads first; `body` makes that message when it is sent.
struct StateChannel {
    std::string url;
    std::function<std::string()> body;
};

// The state channel's publish address beside the updates' `url`: "/state" added to its path
// (before a query, where there is one).
std::string stateChannelUrl(const std::string& url);

// Sends each update by HTTP POST to a publish endpoint (a pub/sub server's publisher
// location, which fans it out to its subscribers), on a thread of its own: post() only
// queues, so an endpoint that is down or slow never holds up the caller. The updates go in
// order; one that fails is tried again until it goes. When the queue is full, what waits is
// dropped for a single update holding the whole session as it stands (from `wholeSession`),
// so the subscribers are brought back up to date once the endpoint answers again.
// With a state channel, postState() asks for the session as it stands to go there too: made
// when it goes, ahead of the updates waiting, and once however often it was asked meanwhile.
class Publisher {
public:
    using Say = std::function<void(const std::string&)>;  // one line, without its end
    Publisher(std::string url, std::function<OutgoingEvent()> wholeSession,
              PublisherLimits limits = {}, Say say = {}, StateChannel state = {});
    ~Publisher();
    Publisher(const Publisher&) = delete;
    Publisher& operator=(const Publisher&) = delete;

    void post(OutgoingEvent event);
    void postState();

    struct Counts {
        unsigned long long sent = 0;      // updates the endpoint took
        unsigned long long failures = 0;  // POSTs that failed (each retried)
        unsigned long long resyncs = 0;   // times the queue overflowed into a whole session
        unsigned long long states = 0;    // state messages the endpoint took
        std::size_t waiting = 0;
    };
    Counts counts() const;

private:
    void run();
    // One POST; the problem, empty when the endpoint took it.
    std::string send(void* handle, const std::string& url, const OutgoingEvent& event);

    const std::string url_;
    const std::function<OutgoingEvent()> wholeSession_;
    const PublisherLimits limits_;
    const Say say_;
    const StateChannel state_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<OutgoingEvent> queue_;
    bool resyncDue_ = false;
    bool stateDue_ = false;
    bool stopping_ = false;
    std::atomic<bool> abandon_{false};  // a POST under way gives up: the program ends
    Counts counts_;
    std::thread thread_;
};

}  // namespace tvx
