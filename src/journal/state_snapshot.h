#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session/session_screen.h"
#include "session/session_state.h"

namespace tvx {

// The settings and the fields of SessionState that a session start leaves as they were and
// that a later report or mark still reads: what a replay must restore before it feeds the
// session's keys. Everything else is set by the session start itself or only times redraws.
struct StateSnapshot {
    int unitsSign = 0;
    double raceMinutes = 45;
    Hundredths raceLength = Minutes{45};
    double trackLength = 0;
    std::string modeTag;
    int clockRunning = 0;
    SessionState::Columns<std::string> carName{};
    int intervalsPerLap = 0;
    std::array<int, 4> splitLineCount{};
    SessionState::Columns<Hundredths> lapStart{};
    SessionState::Columns<int> intervalCount{};
    int maxLapsPractice = 0;
    int maxLapsSplit = 0;
    Hundredths greenFlagTime{};
    Hundredths raceEndTime{};

    bool operator==(const StateSnapshot&) const = default;
};

namespace snapshot_limits {
constexpr Hundredths kDay = std::chrono::days{1};
constexpr Hundredths kLatestReading = 400 * kDay;  // the latest clock reading a journal holds
constexpr int kMostRows = 1'000'000;               // lap and line counts a report walks
constexpr std::size_t kLongestName = 1024;         // bytes of one identifier
}  // namespace snapshot_limits

StateSnapshot snapshotOf(const SessionState& state);
// The first value out of the range the program can hold, as one line; nothing when valid.
std::optional<std::string> snapshotProblem(const StateSnapshot& snapshot);
// Copies a valid snapshot into `state`; a snapshot with any bad value changes nothing and
// gives the reason.
std::optional<std::string> restoreSnapshot(const StateSnapshot& snapshot, SessionState& state);

// The snapshot as lines "NAME VALUE...", one a field (doubles in their shortest exact form,
// the same in every locale), and back: every field exactly once, each valid.
std::vector<std::string> snapshotLines(const StateSnapshot& snapshot);
struct SnapshotRead {
    std::optional<StateSnapshot> snapshot;
    std::string error;  // one line when nothing was read
};
SnapshotRead readSnapshotLines(const std::vector<std::string_view>& lines);

}  // namespace tvx
