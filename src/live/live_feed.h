#pragma once
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "live/live_json.h"
#include "live/live_replay.h"
#include "live/session_source.h"
#include "replay/journal_watch.h"

namespace tvx {

// One server-sent event of the live session: its number (from 1, one more for each change),
// its name ("session": the whole session; "update": what changed) and its data, the JSON text.
struct LiveEvent {
    unsigned long long id = 0;
    std::string name;
    std::string data;
};
// The event as the text of a server-sent event frame.
std::string sseFrame(const LiveEvent& event);

// One session as served: its state, and its JSON made once, when first asked.
class PublishedSession {
public:
    explicit PublishedSession(std::shared_ptr<const LiveSession> session);
    ~PublishedSession();
    PublishedSession(const PublishedSession&) = delete;
    PublishedSession& operator=(const PublishedSession&) = delete;
    const LiveSession& session() const { return *session_; }
    // sessionJson's text.
    const std::string& text() const;

private:
    std::shared_ptr<const LiveSession> session_;
    mutable std::once_flag made_;
    mutable std::string text_;
};

// Everything the server answers with, made anew each time the journals change and then only
// read: a request takes the current one and never waits for a change to be worked in.
struct Published {
    Published();
    ~Published();
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    unsigned long long event = 0;  // the number of the live session's last change
    std::string sessions;          // the body of GET /api/sessions
    std::string liveId;            // the session being followed; empty when none is kept
    std::map<std::string, std::shared_ptr<const PublishedSession>> byId;
    // The latest events, oldest first: what a client that reconnects has missed.
    std::deque<std::shared_ptr<const LiveEvent>> recent;

    // The live body without its clock reading ({"event":N,"session":...}), made once when
    // first asked, plain and as a raw deflate stream (for gzip).
    const std::string& liveText() const;
    const std::string& liveDeflated() const;

private:
    mutable std::once_flag made_, deflated_;
    mutable std::string liveText_, liveDeflated_;
};

// An answer's body and how it is encoded ("gzip", or empty for none).
struct Body {
    std::string bytes;
    std::string encoding;
};

// Follows the state folder: the listing of kept sessions, each replayed once when listed and
// again only when its journal changes; the newest as the live session, whose journal is played
// line by line to a replay kept running while it is being timed, so that each change costs as
// much as the lines it adds. Each change of the live session is one event.
class LiveFeed {
public:
    // The number of events kept for clients that reconnect.
    static constexpr std::size_t kRecentEvents = 512;

    explicit LiveFeed(SessionSource& source, LiveClock clock = LiveClock());
    ~LiveFeed();
    LiveFeed(const LiveFeed&) = delete;
    LiveFeed& operator=(const LiveFeed&) = delete;

    // Starts watching the folder and builds the first answers.
    Status start();
    // Readable when the folder has changed.
    int fd() const { return watch_ ? watch_->fd() : -1; }
    // Reads what the folder reported and works it in: the events made (none when the live
    // session reads as before).
    std::vector<std::shared_ptr<const LiveEvent>> update();
    // The answers as they stand; safe from any thread.
    std::shared_ptr<const Published> current() const;

    // The bodies of GET /api/live and GET /api/sessions/ID, with the clock read now, gzipped
    // when `gzip` (the client accepts it); nothing for an id the listing does not hold.
    Body liveBody(const Published& published, bool gzip) const;
    std::optional<Body> sessionBody(const Published& published, const std::string& id,
                                    bool gzip) const;
    // What an event stream sends next after the event `after` (nothing yet sent: none):
    // nothing when it has the latest; the events it missed while they are kept; else the
    // whole live session as one "session" event.
    std::string framesAfter(const Published& published,
                            std::optional<unsigned long long> after) const;
    // A "clock" event (no id): the reading now of the live session's clock.
    std::string clockFrame(const Published& published) const;

private:
    struct Cached {
        LiveListing listing;  // as last listed
        std::shared_ptr<const PublishedSession> published;
    };
    void relist();
    void reload(const std::string& id);
    // The live session as its kept replay has it now.
    void grow();
    std::vector<std::shared_ptr<const LiveEvent>> publish();
    // The clock's reading now in the frame of the session (of the live one).
    Hundredths nowOf(const LiveSession& session) const;
    Hundredths nowOf(const Published& published) const;

    SessionSource& source_;
    LiveClock clock_;
    std::unique_ptr<FolderWatch> watch_;
    std::vector<LiveListing> listing_;
    std::map<std::string, Cached> cache_;
    std::unique_ptr<GrowingReplay> growing_;
    std::string growingId_;
    std::string cannotGrow_;  // a session whose replay could not be kept: read whole
    std::shared_ptr<const PublishedSession> lastLive_;  // as the last event had it
    std::string lastLiveId_;
    unsigned long long event_ = 0;
    std::deque<std::shared_ptr<const LiveEvent>> recent_;
    mutable std::mutex mutex_;
    std::shared_ptr<const Published> current_;
};

}  // namespace tvx
