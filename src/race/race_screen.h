#pragma once

#include "session/context.h"
#include "session/timing_screen.h"

namespace tvx {

// The race screen (key 1 of the menu): F9 starts the race clock, F5 starts all three lap
// timers, F1, F2 and F3 mark the leader, racer and follower in turn, F10 leaves, F7 continues a
// race left by accident. Returns after F10.
void runRaceFormat(Context& ctx);

// The pass of the race screen's loop: the status line when due and, for a race (not another
// format's session), the scroll of a full table and the running timers.
TimingScreen::Pass racePass(Context& ctx, const TimingScreen& screen);

// The empty scratch file "TORVANEX.OT1", created in the current folder and held open while
// the race screen runs (through the context's file access). When it cannot be created the screen
// works without it.
class RaceScratchFile {
public:
    static constexpr const char* kName = "TORVANEX.OT1";
    explicit RaceScratchFile(const FileAccess& files);
    ~RaceScratchFile();
    RaceScratchFile(const RaceScratchFile&) = delete;
    RaceScratchFile& operator=(const RaceScratchFile&) = delete;

private:
    int fd_ = -1;
};

}  // namespace tvx
