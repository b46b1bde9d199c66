#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/host_clock.h"
#include "live/session_source.h"

namespace tvx {

// The JSON of the live views, one shape for the page and for anyone building on it (the
// manual page describes it). Times and readings are whole hundredths of a second; a reading
// counts from the midnight of the session's origin date.

// One entry of GET /api/sessions.
nlohmann::json listingJson(const LiveListing& listing);
// GET /api/sessions/ID: the session with every lap of every kart and its figures.
nlohmann::json sessionJson(const LiveSession& session);
// The session's own figures (its state, clock, laps remaining...): all of sessionJson but the
// karts.
nlohmann::json sessionFields(const LiveSession& session);
// One kart of the session (`index` from 0) as sessionJson has it, with its laps from the
// `fromLap`th (counted from 0) only.
nlohmann::json kartJson(const LiveSession& session, std::size_t index, std::size_t fromLap = 0);

// The own kart of a race with its running lap, the team's rules and its stints, as the race
// screen's stint panel has them at the journal's latest reading; null in a format without one.
nlohmann::json ownKartJson(const LiveSession& session);

// What changed from `before` to `after`, two states of one session, as the data of an
// "update" event: the session's figures, and each kart whose laps or figures changed with its
// laps from the first that changed. Nothing when they read the same, or when their karts are
// not the same karts (the whole session is sent then).
std::optional<nlohmann::json> sessionChange(const LiveSession& before, const LiveSession& after);

// The readings "now" of the timing program's clock, in its own frame: the local time of day
// at start, then on elapsed time (as the timing program's clock runs), counted from the
// midnight of a session's date (as a session recovered on a later day carries on in its
// frame). A change of the clocks (summer time) then moves neither. Where the two programs
// started on either side of such a change, their frames stand whole quarter hours apart: the
// journal's last reading and the time it was written tell by how much, and the reading is
// moved by that.
class LiveClock {
public:
    explicit LiveClock(HostClock host = HostClock(),
                       HostClock::WallSource wall = HostClock::wallTime)
        : host_(host), wall_(wall) {}
    // The reading now in the frame of a session that began on `origin`; 0 for a date that is
    // no date, or one after today or more than 400 days back. `lastReading` and
    // `writtenMicros` (the wall clock's time the journal was last written; 0: unknown) are
    // the session's latest.
    Hundredths now(CalendarDate origin, Hundredths lastReading = {},
                   std::int64_t writtenMicros = 0) const;

private:
    HostClock host_;
    HostClock::WallSource wall_;
};

}  // namespace tvx
