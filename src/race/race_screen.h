#pragma once
#include <optional>
#include <vector>

#include "session/context.h"

namespace tvx {

// The race screen (key 1 of the menu): F9 starts the race clock, F5 starts all three lap
// timers, F1, F2 and F3 mark the leader, racer and follower in turn, F10 leaves, F7 continues a
// race left by accident. Returns after F10.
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
    bool isOpen() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The race screen while it runs: its key handlers, its state and its polling loop.
class RaceScreen {
public:
    // Enters the screen: layout, scratch file, handlers, labels and the keys of state 0.
    explicit RaceScreen(Context& ctx);
    // Unbinds the handlers, so no key can reach a screen that is gone.
    ~RaceScreen();
    RaceScreen(const RaceScreen&) = delete;
    RaceScreen& operator=(const RaceScreen&) = delete;

    // Runs the polling loop until F10, then leaves the screen.
    void run();

    // One pass of the polling loop: holds the armed keys and F10, redraws what is due, scrolls
    // the table when it is full, and enables the held keys again (their presses run then).
    // Returns the reading at which the next pass has something to draw.
    Hundredths pollOnce();

    // The keys enabled besides F10: 0 = F7 and F9, 51 = F5 and F1, 1, 2 or 3 = that key.
    int armedKeys() const { return armedKeys_; }
    bool scratchFileOpen() const { return scratch_ && scratch_->isOpen(); }

    // The handlers.
    void openRotation();
    void startRace();   // F9
    void allStart();    // F5
    void leaderCrosses();   // F1
    void racerCrosses();    // F2
    void followerCrosses(); // F3
    void resumeRace();  // F7

private:
    Hundredths nextDue();
    Context& ctx_;
    std::optional<RaceScratchFile> scratch_;
    int armedKeys_ = 0;
    long handlerRuns_ = 0;  // counts handler runs, so a pass knows something changed
};

// The function keys an armedKeys value names, in the order they are enabled.
std::vector<int> armedKeyList(int armedKeys);

}  // namespace tvx
