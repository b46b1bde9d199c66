#pragma once
#include <span>
#include <string_view>
#include <vector>

#include "session/session_state.h"
#include "store/journal_format.h"

namespace tvx {

// What the storage needs of the formats, told by the layer that holds their table: the names
// a journal's format line and the snapshot's format may hold, and each kart's name and counted
// laps for a finished journal's summary line. Set once at start-up, before any journal is read
// or written; until then no name is a format's.
struct FormatNames {
    std::span<const std::string_view> names;
    std::vector<JournalSummary::Kart> (*karts)(const SessionState& state,
                                               std::string_view format) = nullptr;
};

void useFormatNames(FormatNames formats);
bool isFormatName(std::string_view name);
// The karts of a session of the named format; none for a name that is no format's.
std::vector<JournalSummary::Kart> kartsOf(const SessionState& state, std::string_view format);

}  // namespace tvx
