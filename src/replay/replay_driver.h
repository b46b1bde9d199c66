#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/console.h"
#include "replay/replay_terminal.h"
#include "replay/session_laps.h"
#include "session/context.h"
#include "store/journal_format.h"

namespace tvx {

// Rebuilds a session from its journal: the settings of its header are restored into the
// state the program's start-up leaves, then the journal's keys are played, at their
// readings, through the program's own menu loop on a headless console. Each stretch of the
// journal (up to a resume marker, and the last) is given F10 at its end, as a run that is
// lost leaves its timing screen, and the menu loop is entered again for the next. While it
// plays nothing is written: its context's file access writes nothing and gives a save the
// outcome the journal recorded, and its events go to the replay, not to a journal.
class ReplayDriver : public SessionEvents {
public:
    using MenuLoop = std::function<void(Context&)>;

    ReplayDriver(const ParsedJournal& journal, const SessionState& startUp);
    // The same with the keys from `feed` (one that follows a journal as it grows): the
    // settings come from `header`.
    ReplayDriver(const JournalHeader& header, const SessionState& startUp, ReplayFeed& feed);

    // Plays the whole journal; Fault::CannotReplay, kept as status(), when it cannot be
    // replayed (its settings do not restore, the program would not wait for keys, or anything
    // else goes wrong): nothing in a journal can make this crash or hang.
    Status run(const MenuLoop& menuLoop);

    // The state at the last journaled event, after the F10 the replay gives.
    const SessionState& state() const { return state_; }
    // The state the session's report and laps are made from: for a journal that ends in
    // "next", as it stood when the main menu last waited before the next session's start,
    // else the state at the end.
    const SessionState& reportState() const { return reportState_ ? *reportState_ : state_; }
    const Status& status() const { return status_; }
    // How many of the journal's keys had been taken when the main menu last waited.
    std::size_t keysAtMenu() const { return keysAtMenu_; }
    // The session's format, looked up once from its header (nothing for a name that names
    // none: the replay then has a problem).
    const SessionFormat* format() const { return format_; }
    // The laps of the session's corrected record (as reportState() holds it), in the order
    // they were completed, each with its status.
    LapModel laps() const;

    // The page as the replayed program last drew it.
    const Page& page() const { return console_.page(); }

    // What the program tells while it is replayed.
    void atMenu(const SessionState& state) override;
    int keyset() override { return terminal_.keyset(); }

private:
    void clearKeyboard();
    // The outcome of the save of `path` the program makes now, as the journal recorded it:
    // done (also when none is recorded), or Fault::NotSaved with the recorded reason.
    Status recordedSave(const std::string& path);

    std::unique_ptr<ReplayTerminal> ownTerminal_;
    ReplayFeed& terminal_;
    Console console_;
    SessionState state_;
    StateSnapshot snapshot_;
    bool endsInNext_ = false;
    std::optional<SessionState> reportState_;
    const SessionFormat* format_;
    Status status_;
    std::size_t keysAtMenu_ = 0;
    std::string savedPath_;  // of the save just replayed, as recorded
};

// The program as a replay plays it: the state its start-up leaves and its menu loop (handed
// in by the shell, which knows the menu).
struct ReplayProgram {
    SessionState startUp;
    ReplayDriver::MenuLoop menuLoop;
    // The whole journal played, as a replay of a kept session.
    std::unique_ptr<ReplayDriver> replay(const ParsedJournal& journal) const {
        auto driver = std::make_unique<ReplayDriver>(journal, startUp);
        // Its outcome is kept as the driver's status(), which the callers read.
        (void)driver->run(menuLoop);
        return driver;
    }
};

}  // namespace tvx
