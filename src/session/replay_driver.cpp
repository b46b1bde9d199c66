#include "session/replay_driver.h"

#include <exception>

namespace tvx {

ReplayDriver::ReplayDriver(const ParsedJournal& journal, const SessionState& startUp)
    : terminal_(journal.header.origin, journal.header.start, replaySegments(journal)),
      console_(terminal_),
      state_(startUp),
      snapshot_(journal.header.snapshot),
      endsInNext_(!journal.events.empty() && journal.events.back().kind == EventKind::Next) {}

void ReplayDriver::clearKeyboard() {
    // As a new run finds it: no trap, no handler, no key waiting, no label line.
    Keyboard& kb = console_.keyboard();
    for (int n = 1; n <= 10; ++n) {
        kb.disableKey(n);
        kb.setKeyHandler(n, {});
    }
    kb.clearBuffer();
    console_.hideKeyLine();
}

bool ReplayDriver::run(const MenuLoop& menuLoop, const Step& step) {
    if (auto problem = restoreSnapshot(snapshot_, state_)) {
        problem_ = "its settings do not restore: " + *problem;
        return false;
    }
    step_ = step;
    console_.keyboard().setObserver(this);
    Context ctx{state_, console_};
    ctx.replay = this;
    try {
        do {
            try {
                menuLoop(ctx);
            } catch (const ReplayFinished&) {
            }
            clearKeyboard();
        } while (terminal_.nextSegment());
    } catch (const std::exception& e) {
        problem_ = e.what();
    } catch (...) {
        problem_ = "the replay failed";
    }
    console_.keyboard().setObserver(nullptr);
    if (!problem_.empty()) return false;
    if (step_) step_(state_);
    return true;
}

std::optional<std::string> ReplayDriver::recordedSaveFailure() {
    std::optional<SaveOutcome> outcome = terminal_.takeSave();
    if (!outcome || outcome->ok) return std::nullopt;
    return outcome->reason;
}

void ReplayDriver::atMenu(const SessionState& state) {
    if (terminal_.exitGiven()) return;
    keysAtMenu_ = keysTaken_;
    if (endsInNext_) reportState_ = state;
}

void ReplayDriver::keyTaken(const KeyText&, Hundredths) {
    // The F10 a replay gives at a stretch's end is no key of the journal.
    if (!terminal_.exitGiven()) ++keysTaken_;
    if (step_) step_(state_);
}

}  // namespace tvx
