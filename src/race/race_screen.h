#pragma once

#include "session/context.h"
#include "session/correction_keys.h"
#include "session/timing_screen.h"

namespace tvx {

// The race screen (key 1 of the menu): F9 starts the race clock, F5 starts all three lap
// timers, F1, F2 and F3 mark the leader, racer and follower (in any order: the label line marks
// the key due next in the rotation), F6 and F8 correct, F10 leaves, F7 continues a race left by
// accident. Returns after F10.
void runRaceFormat(Context& ctx);

// The racer: the own kart, whose stops F4 marks and whose stints the reports give.
constexpr int kOwnKart = 2;
// The leader: its first crossing once the race's time is up shows the chequered flag.
constexpr int kLeaderKart = 1;

// The kart whose key is due next (1 leader, 2 racer, 3 follower): the one after the kart that
// crossed last in the corrected record, the leader before any crossing.
int dueKart(const SessionState& state);
// The kart labels, the due one marked ">".
void showDueKart(Context& ctx);
// F4's label and key while the team's rules are set: "PitIn" on the track, "PitOut" in the pits.
void showPitKey(Context& ctx);

// The own kart's stops: F4 as it comes into the pits and again as it goes out, the driver who
// goes out chosen by a digit typed meanwhile (the plan's next one otherwise).
class PitKeys {
public:
    explicit PitKeys(Context& ctx) : ctx_(ctx) {}
    HandlerResult pit();  // F4
    // Each pass, before the correction keys: a driver's digit typed while the kart is in.
    void eachPass(bool menuOpen);

private:
    Context& ctx_;
};

// How the race screen records and draws, for its corrections.
TimingFormat raceTiming();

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
