/*
 * Hands updates to one worker thread that POSTs them through a single reused libcurl handle, so
 * callers only touch a queue under the mutex. The worker picks its next message in a fixed order:
 * a due whole session, then a due state message, then the front of the queue. An update leaves the
 * queue only after a 2xx answer, which keeps the order across retries. Destruction aborts a POST
 * under way and joins the thread; whatever is still queued then is not sent.
 */
#include "live/publisher.h"

#include <curl/curl.h>

#include <memory>

#include "core/error.h"

namespace tvx {

namespace {

// libcurl takes any count other than the one it passed as a write error, so the full size is
// returned.
std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// Asked while a POST is under way: non-zero ends it.
int progress(void* abandon, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<std::atomic<bool>*>(abandon)->load() ? 1 : 0;
}

}  // namespace

std::string stateChannelUrl(const std::string& url) {
    // "a/pub?id=1" becomes "a/pub/state?id=1"; without a query or fragment the suffix goes at the
    // end.
    const std::size_t query = url.find_first_of("?#");
    if (query == std::string::npos) return url + "/state";
    return url.substr(0, query) + "/state" + url.substr(query);
}

Publisher::Publisher(std::string url, std::function<OutgoingEvent()> wholeSession,
                     PublisherLimits limits, Say say, StateChannel state)
    : url_(std::move(url)),
      wholeSession_(std::move(wholeSession)),
      limits_(limits),
      say_(std::move(say)),
      state_(std::move(state)) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // Started last, once every member that run() reads has been set.
    thread_ = std::thread([this] { run(); });
}

Publisher::~Publisher() {
    {
        // Set under the mutex so that run() cannot miss it between testing its condition and going
        // to sleep.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    abandon_ = true;
    wake_.notify_all();
    thread_.join();
}

void Publisher::post(OutgoingEvent event) {
    {
        std::lock_guard lock(mutex_);
        // With a limit of 64, the 65th update empties the queue and is not queued itself: the
        // whole session is made later, when it is sent.
        if (queue_.size() >= limits_.queue) {
            // Too far behind to send each: what waits gives way to the whole session.
            queue_.clear();
            resyncDue_ = true;
            stateDue_ = state_.body != nullptr;
            ++counts_.resyncs;
        } else {
            queue_.push_back(std::move(event));
        }
        counts_.waiting = queue_.size();
    }
    wake_.notify_one();
}

void Publisher::postState() {
    if (!state_.body) return;
    {
        std::lock_guard lock(mutex_);
        stateDue_ = true;
    }
    wake_.notify_one();
}

Publisher::Counts Publisher::counts() const {
    std::lock_guard lock(mutex_);
    return counts_;
}

std::string Publisher::send(void* handle, const std::string& url, const OutgoingEvent& event) {
    CURL* curl = static_cast<CURL*>(handle);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(nullptr, curl_slist_free_all);
    auto add = [&headers](const std::string& line) {
        // The append returns the list's head, so ownership is released first; otherwise reset()
        // would free the list just extended.
        headers.reset(curl_slist_append(headers.release(), line.c_str()));
    };
    add("Content-Type: application/json");
    add("X-EventSource-Event: " + event.name);  // the event's name for the subscribers
    add("Expect:");                             // no wait for a 100 Continue
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    // libcurl does not copy this buffer, so the event must outlive the transfer.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, event.data.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(event.data.size()));
    const CURLcode result = curl_easy_perform(curl);
    // The handle outlives this call, so it must not keep a pointer to the list freed on return.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    if (result != CURLE_OK) return curl_easy_strerror(result);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // An HTTP error still gives CURLE_OK, and redirects are not followed, so a 302 or a 500 counts
    // as a failure here.
    if (status < 200 || status > 299) return "it answered HTTP status " + std::to_string(status);
    return {};
}

void Publisher::run() {
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        if (say_) say_(Error{Fault::CannotPublish, url_, "no HTTP client"}.text());
        return;
    }
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(limits_.timeout.count()));
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(limits_.timeout.count()));
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &discard);
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    // An endpoint that hangs does not hold up the end of the program.
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, &progress);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &abandon_);
    // libcurl calls the progress function only when this is 0.
    curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
    bool failing = false, saidFailure = false, saidBack = false;
    for (;;) {
        OutgoingEvent next;
        bool whole = false, state = false;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock,
                       [this] { return stopping_ || resyncDue_ || stateDue_ || !queue_.empty(); });
            if (stopping_) return;
            whole = resyncDue_;
            state = !whole && stateDue_;
            // Copied, not removed: a failed send finds it still at the front.
            if (!whole && !state) next = queue_.front();
            // Asked again while this one goes: it goes again, made anew.
            if (state) stateDue_ = false;
        }
        // The mutex is free from here until the send returns, so post() never waits for the
        // network.
        if (whole) next = wholeSession_();
        if (state) next = {0, "session", state_.body()};
        const std::string problem = send(curl.get(), state ? state_.url : url_, next);
        std::unique_lock lock(mutex_);
        if (!problem.empty() && state) stateDue_ = true;  // tried again, made anew
        if (problem.empty()) {
            if (state) {
                ++counts_.states;
            } else if (whole) {
                ++counts_.sent;
                // What came meanwhile and the whole session already holds is not sent again.
                resyncDue_ = false;
                while (!queue_.empty() && queue_.front().id <= next.id) queue_.pop_front();
            } else {
                ++counts_.sent;
                // An overflow during the send may have cleared the queue, so the front is removed
                // only if it is still this update.
                if (!queue_.empty() && queue_.front().id == next.id) queue_.pop_front();
            }
            counts_.waiting = queue_.size();
            // Failure and recovery are each said at most once in the publisher's life. say_ runs
            // with the mutex held, so it must not call back into the publisher.
            if (failing && saidFailure && !saidBack && say_) {
                saidBack = true;
                say_("publishing to " + url_ + " again");
            }
            failing = false;
            continue;
        }
        ++counts_.failures;
        if (!saidFailure && say_) {
            saidFailure = true;
            say_(Error{Fault::CannotPublish, url_, problem}.text());
        }
        failing = true;
        // The same update again after a pause, unless the program ends meanwhile.
        wake_.wait_for(lock, limits_.retry, [this] { return stopping_; });
        if (stopping_) return;
    }
}

}  // namespace tvx
