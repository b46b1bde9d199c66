#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/types.h"
#include "replay/replay_driver.h"
#include "session/lap_model.h"
#include "session/stints.h"

namespace tvx {

// What the live views know of one kept session, rebuilt from its journal: the only place
// of the live views that reads the journal.

// A kept session as its listing shows it, before it is replayed.
struct LiveListing {
    std::string id;
    std::string format;  // "race", "pract", "split"; empty when the journal is unreadable
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;  // its start
    bool finished = false;
    bool inUse = false;  // held by a running timing program
    std::string problem;
    long long bytes = -1;  // the journal's size when listed, to notice a change
    // Being timed: when its last key was written, by the wall clock (0: unknown).
    std::int64_t writtenMicros = 0;
};

struct LiveSession {
    LiveListing listing;
    std::string formatWord;  // race, practice, split
    // The clock frame: readings are hundredths since the midnight of this date.
    int originYear = 0, originMonth = 0, originDay = 0;
    Hundredths start{}, lastReading{};
    bool clockStarted = false;                 // the session clock was started (the green flag)
    bool onTimingScreen = false;               // at its last key the timing screen was up
    Hundredths greenFlag{}, length{}, end{};   // length 0: no limit
    std::optional<std::string> lapsRemaining;  // as row 24 shows it, when it shows one
    int intervalsPerLap = 0;
    std::vector<SessionKart> karts;  // the session's laps, kart by kart, as corrected
    // Race: the own kart (the driver) and its team's endurance record, as the race screen's
    // stint panel reads them.
    int ownKart = 0;           // its number; 0 in a format without one
    Hundredths ownLapStart{};  // when its lap in progress began; 0 before its start
    bool stintsShown = false;  // the team's rules set or a stop marked
    TeamRules teamRules;
    std::vector<PitStop> stops;
    int pitDriverChosen = 0;  // the driver's digit typed while in the pits; 0 = the plan's
    Hundredths flag{};        // when it took the chequered flag; 0 = not yet
    bool tornTail = false;
    std::string problem;  // why it cannot be replayed; empty when it was
};

// The kept sessions of a state folder, read through the journal's own store and rebuilt by
// replaying their journals through the program's screens (`replay`, handed in by the shell).
class SessionSource {
public:
    using Replay = ReplayProgram;

    SessionSource(std::string folder, Replay replay);
    ~SessionSource();
    SessionSource(const SessionSource&) = delete;
    SessionSource& operator=(const SessionSource&) = delete;

    const std::string& folder() const { return folder_; }
    // Whether the folder can be read, and why not.
    Status status() const;
    // The kept sessions, newest first.
    std::vector<LiveListing> list() const;
    // The session of a listing entry, replayed; its journal is read afresh.
    LiveSession load(const LiveListing& listing) const;
    // The path of a listed session's journal.
    std::string pathOf(const LiveListing& listing) const;
    const Replay& replay() const { return replay_; }
    // The figures and laps of a replayed session into `out` (its listing, clock frame and
    // journal's readings already there); out.problem says why when it could not be replayed.
    // `laps`, when given, are its laps as they stand (else they are made from its state).
    static void takeReplay(LiveSession& out, const ReplayDriver& replay,
                           const LapModel* laps = nullptr);
    // Whether a file name of the folder is a journal's.
    static bool isJournalName(const std::string& name);

private:
    struct Store;
    // The store again when the folder is another than the one it opened (removed and made
    // again); nothing while there is none.
    void reopenIfMadeAgain() const;

    std::string folder_;
    Replay replay_;
    mutable std::unique_ptr<Store> store_;
};

}  // namespace tvx
