#pragma once
#include <optional>
#include <vector>

#include "session/context.h"
#include "session/correction_keys.h"
#include "session/timing_screen.h"

namespace tvx {

// The race screen (key 1 of the menu): F9 starts the race clock, F5 starts all three lap
// timers, F1, F2 and F3 mark the leader, racer and follower (in any order: the label line marks
// the key due next in the rotation), F6 and F8 correct, F10 leaves, F7 continues a race left by
// accident. Returns after F10.
void runRaceFormat(Context& ctx);

// The empty scratch file "TORVANEX.OT1", created in the current folder and held open while
// the race screen runs. When it cannot be created the screen works without it.
class RaceScratchFile {
public:
    static constexpr const char* kName = "TORVANEX.OT1";
    RaceScratchFile();
    ~RaceScratchFile();
    RaceScratchFile(const RaceScratchFile&) = delete;
    RaceScratchFile& operator=(const RaceScratchFile&) = delete;

private:
    int fd_ = -1;
};

// The race screen while it runs: its key handlers, its state and its polling loop. Its timing
// screen binds the handlers and, when the race screen is gone, unbinds them and leaves.
class RaceScreen {
public:
    // Enters the screen: layout, scratch file, handlers, labels, and F7, F9 and F10 open.
    explicit RaceScreen(Context& ctx);

    // Runs the polling loop until F10.
    void run();

    // One pass of the polling loop: holds the armed keys and F10, redraws what is due, scrolls
    // the table when it is full, and enables the held keys again (their presses run then).
    // Returns the reading at which the next pass has something to draw.
    Hundredths pollOnce();

private:
    void openRotation();
    HandlerResult startRace();            // F9
    HandlerResult allStart();             // F5
    HandlerResult kartCrosses(int kart);  // F1 leader, F2 racer, F3 follower
    HandlerResult resumeRace();           // F7
    void closeAllStart();
    Hundredths nextDue();

    Context& ctx_;
    std::optional<RaceScratchFile> scratch_;
    // The keys enabled besides F10: 0 = F7 and F9; 51 = F5, the kart keys and the correction
    // keys; 1 = the kart keys and the correction keys.
    int armedKeys_ = 0;
    CorrectionKeys fix_;
    std::optional<TimingScreen> screen_;
};

// The function keys an armedKeys value names, in the order they are enabled.
std::vector<int> armedKeyList(int armedKeys);

// The kart whose key is due next (1 leader, 2 racer, 3 follower): the one after the kart that
// crossed last in the corrected record, the leader before any crossing.
int dueKart(const SessionState& state);
// The kart labels, the due one marked ">".
void showDueKart(Context& ctx);
// How the race screen records and draws, for its corrections.
TimingFormat raceTiming();

}  // namespace tvx
