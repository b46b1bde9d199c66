#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "live/session_source.h"

namespace tvx {

// The JSON of the live views, one shape for the page and for anyone building on it (the
// manual page describes it). Times and readings are whole hundredths of a second; a reading
// counts from the midnight of the session's origin date.

// One entry of GET /api/sessions.
nlohmann::json listingJson(const LiveListing& listing);
// GET /api/sessions/ID: the session with every lap of every kart and its figures.
// `now` is the reading of the server's clock in the session's frame.
nlohmann::json sessionJson(const LiveSession& session, Hundredths now);

// The reading of the wall clock in the frame of a session that began on the given date.
Hundredths readingNow(int originYear, int originMonth, int originDay);

}  // namespace tvx
