#pragma once
#include <functional>
#include <optional>
#include <string>

#include "core/console.h"
#include "session/context.h"
#include "session/journal_format.h"
#include "session/replay_terminal.h"

namespace tvx {

// Rebuilds a session from its journal: the settings of its header are restored into the
// state the program's start-up leaves, then the journal's keys are played, at their
// readings, through the program's own menu loop on a headless console. Each stretch of the
// journal (up to a resume marker, and the last) is given F10 at its end, as a run that is
// lost leaves its timing screen, and the menu loop is entered again for the next. While it
// plays nothing is written: saves act on the outcome the journal recorded, and nothing is
// journaled.
class ReplayDriver : public KeyObserver {
public:
    using MenuLoop = std::function<void(Context&)>;
    // Told the state before each key the replay gives and once at its end: what the keys so
    // far have made of it.
    using Step = std::function<void(const SessionState&)>;

    ReplayDriver(const ParsedJournal& journal, const SessionState& startUp);

    // Plays the whole journal; false, with problem() set, when it cannot be replayed (its
    // settings do not restore, the program would not wait for keys, or anything else goes
    // wrong): nothing in a journal can make this crash or hang.
    bool run(const MenuLoop& menuLoop, const Step& step = {});

    // The state at the last journaled event, after the F10 the replay gives.
    const SessionState& state() const { return state_; }
    // The state the session's report and laps are made from: for a journal that ends in
    // "next", as it stood when the main menu last waited before the next session's start,
    // else the state at the end.
    const SessionState& reportState() const { return reportState_ ? *reportState_ : state_; }
    const std::string& problem() const { return problem_; }
    // How many of the journal's keys had been taken when the main menu last waited.
    std::size_t keysAtMenu() const { return keysAtMenu_; }

    // For the program while it is replayed. The outcome of the save it makes now, as the
    // journal recorded it: nothing for success (also when none is recorded), else the reason.
    std::optional<std::string> recordedSaveFailure();
    // The main menu is about to wait for a key.
    void atMenu(const SessionState& state);
    void keyTaken(const KeyText& key, Hundredths reading) override;

private:
    void clearKeyboard();

    ReplayTerminal terminal_;
    Console console_;
    SessionState state_;
    StateSnapshot snapshot_;
    bool endsInNext_ = false;
    std::optional<SessionState> reportState_;
    Step step_;
    std::string problem_;
    std::size_t keysTaken_ = 0, keysAtMenu_ = 0;
};

}  // namespace tvx
