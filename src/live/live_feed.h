#pragma once
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "core/error.h"
#include "live/session_source.h"

namespace tvx {

// One session's answer, with the date its readings count from (so that the clock's "now"
// can be filled in when it is served).
struct PublishedSession {
    PublishedSession(nlohmann::json json, int year, int month, int day);
    ~PublishedSession();
    PublishedSession(const PublishedSession&) = delete;
    PublishedSession& operator=(const PublishedSession&) = delete;
    nlohmann::json body;
    int originYear = 0, originMonth = 0, originDay = 0;
};

// Everything the server answers with, built whole each time the journals change and then
// only read: a request takes the current one and never waits for a rebuild.
struct Published {
    unsigned long long event = 0;  // numbers the changes of the live session, from 1
    std::string eventText;         // that change as a server-sent event
    std::string sessions;          // the body of GET /api/sessions
    std::string liveId;            // the session being followed; empty when none is kept
    std::map<std::string, std::shared_ptr<const PublishedSession>> byId;
};

// The body of GET /api/live or GET /api/sessions/ID as served now; nothing for an id the
// listing does not hold.
std::optional<std::string> liveBody(const Published& published);
std::optional<std::string> sessionBody(const Published& published, const std::string& id);

// Follows the state folder with inotify: the listing of kept sessions, each replayed once
// and again only when its journal changes, and the newest one as the live session.
class LiveFeed {
public:
    explicit LiveFeed(SessionSource& source);
    ~LiveFeed();
    LiveFeed(const LiveFeed&) = delete;
    LiveFeed& operator=(const LiveFeed&) = delete;

    // Starts watching the folder and builds the first answers.
    Status start();
    // The inotify descriptor: readable when the folder has changed.
    int fd() const { return inotify_; }
    // Reads what the folder reported and rebuilds what changed; true when the live session
    // changed (a new event was published).
    bool update();
    // The answers as they stand; safe from any thread.
    std::shared_ptr<const Published> current() const;

private:
    struct Cached {
        LiveSession session;
        std::shared_ptr<const PublishedSession> published;
    };
    static Cached built(LiveSession session);
    void relist();
    void reload(const std::string& id);
    void publish();
    // Watches the folder, or while it is not there the nearest folder above it; false when
    // neither can be watched.
    bool watchFolder();

    SessionSource& source_;
    int inotify_ = -1;
    bool watching_ = false;  // the folder itself is watched
    int above_ = -1;         // the watch on a folder above, while the folder is not there
    std::vector<LiveListing> listing_;
    std::map<std::string, Cached> cache_;
    nlohmann::json lastLive_;
    unsigned long long event_ = 0;
    mutable std::mutex mutex_;
    std::shared_ptr<const Published> current_;
};

}  // namespace tvx
