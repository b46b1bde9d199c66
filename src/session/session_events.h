#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/terminal.h"
#include "session/session_state.h"

namespace tvx {

struct Context;

// One entry a timing screen has stored: a completed lap of the kart timed in `column`, or (the
// split format) one interval of the lap in progress, the mark that closes a lap giving its last
// interval and then the lap.
struct LapEntry {
    enum class Kind { Lap, Interval };
    Kind kind = Kind::Lap;
    int column = 0;
    int lap = 0;                      // the lap's number
    Hundredths time{};                // the lap's or the interval's exact time
    Hundredths crossing{};            // the clock reading of the mark that closed it
    std::optional<Hundredths> split;  // race, driver and pursuer: behind the kart ahead
    // Race, leader and driver: the kart behind crossed first, and its latest lap's split is
    // this gap (below zero: ahead).
    std::optional<Hundredths> behindSplit;
};

// How the keys of a session are read: 1, as sessions journaled before the correction menu
// proposed a split's count from the kart's median lap (S and a kart's digit split the latest
// lap in two, and D chooses nothing); 2, as sessions journaled before D could drop a kart's
// first mark (Up from lap 1, or 0, then chose nothing) and I could add more than one point
// (Enter after the lap was done); 3, as now.
constexpr int kKeyset = 3;

// The settings the main menu asks for on their own.
enum class MenuSetting { SessionLength, TrackLength, TeamRules };

// What happens in a run, told to whoever listens (the journal, a replay). The menu, the
// timing kit and the formats publish; each does nothing unless a listener overrides it.
class SessionEvents {
public:
    virtual ~SessionEvents() = default;
    // The main menu is about to wait for a key.
    virtual void atMenu(const SessionState&) {}
    // A session has started; the clock reads its start.
    virtual void sessionStarted(Context&) {}
    // The operator changed a setting at the main menu.
    virtual void settingChanged(const SessionState&, MenuSetting) {}
    // A timing screen stored an entry.
    virtual void lapRecorded(const SessionState&, const LapEntry&) {}
    // A correction (or an undo) changed the record: the tables were made again from
    // state.record, the fold of state.timing.
    virtual void corrected(const SessionState&) {}
    // A save has been made: its outcome (a failure is Fault::NotSaved, its detail the reason)
    // and the file's full path (on success) or its name as typed.
    virtual void saved(const Status&, const std::string&) {}
    // The operator confirmed the quit.
    virtual void quitConfirmed() {}
    // A notice for the status row not yet shown, taken once (asked at each status refresh).
    virtual std::optional<std::string> takeNotice() { return std::nullopt; }
    // Two characters the status row shows in its first two columns (blanks in the labels)
    // for as long as they are given, as the journal's mark while presses are held back.
    virtual std::string_view statusMark() { return {}; }
    // How the keys taken now are read (see kKeyset): a replay answers as its journal says.
    virtual int keyset() { return kKeyset; }
};

// The listener that does nothing, a context's own until one is handed in.
SessionEvents& noSessionEvents();

}  // namespace tvx
