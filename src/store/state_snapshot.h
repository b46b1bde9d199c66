#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "session/session_screen.h"
#include "session/session_state.h"

namespace tvx {

// The kept fields of a state (see KeptFields): what a replay must restore before it feeds the
// session's keys. Everything else is set by the session start itself or only times redraws.
struct StateSnapshot : KeptFields {
    bool operator==(const StateSnapshot&) const = default;
};

// The journal's names of the kept fields, in the order a header lists them: one a field.
std::vector<std::string_view> keptFieldNames();

namespace snapshot_limits {
constexpr Hundredths kDay = std::chrono::days{1};
constexpr Hundredths kLatestReading = 400 * kDay;  // the latest clock reading a journal holds
constexpr int kMostRows = 1'000'000;               // lap and line counts a report walks
constexpr std::size_t kLongestName = 1024;         // bytes of one identifier
constexpr int kMostStops = 999;                    // compulsory stops a team rule asks for
}  // namespace snapshot_limits

StateSnapshot snapshotOf(const SessionState& state);
// Whether every value is within the range the program can hold; the first that is not, as
// one line (Fault::SettingOutOfRange).
Status checkSnapshot(const StateSnapshot& snapshot);
// Copies a valid snapshot into `state`; a snapshot with any bad value changes nothing and
// gives the reason.
Status restoreSnapshot(const StateSnapshot& snapshot, SessionState& state);

// The snapshot as lines "NAME VALUE...", one a field (doubles in their shortest exact form,
// the same in every locale), and back: every field exactly once, each valid.
std::vector<std::string> snapshotLines(const StateSnapshot& snapshot);
// A line that does not read is Fault::Unreadable; a value out of range as checkSnapshot says.
Result<StateSnapshot> readSnapshotLines(const std::vector<std::string_view>& lines);

}  // namespace tvx
