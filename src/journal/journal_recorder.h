#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/keyboard.h"
#include "journal/journal_store.h"
#include "journal/state_snapshot.h"
#include "session/context.h"
#include "session/session_events.h"

namespace tvx {

// Writes the journals of a run. Every key the program takes goes into the journal of the
// session in progress, if any, with the reading it was taken at. A session start opens a new
// journal: its header holds the settings as they stood when the main menu last waited for a
// key, and the keys taken since then follow it (they lead from the menu to the start, the
// last of them the key that started it); the journal before it ends with "next" and the new
// session's id. Nothing here waits for the disk: JournalFile flushes in the background.
class JournalRecorder : public KeyObserver, public SessionEvents {
public:
    explicit JournalRecorder(JournalStore& store) : store_(store) {}

    void keyTaken(const KeyText& key, Hundredths reading) override;

    void atMenu(const SessionState& state) override;
    // Opens the session's journal.
    void sessionStarted(Context& ctx) override;
    // A line for a person reading the journal: the setting changed at the main menu.
    void settingChanged(const SessionState& state, MenuSetting setting) override;
    void saved(const std::optional<std::string>& failure) override;
    // The journal in progress is finished ("end") and closed.
    void quitConfirmed() override;
    // A recovered session carries on in its own journal, which gets "resume".
    void carryOn(std::unique_ptr<JournalFile> file);

    // A journal problem not yet shown, as the status row says it.
    std::optional<std::string> takeNotice() override;

    // The path of the journal in progress, or empty.
    std::string currentPath() const { return file_ ? file_->path() : std::string(); }

private:
    void append(const JournalEvent& event);
    void noteProblem(std::string text);
    void collectProblem();

    JournalStore& store_;
    std::unique_ptr<JournalFile> file_;
    std::unique_ptr<JournalFile> retired_;  // finished by a session start; closed at the menu
    StateSnapshot menuSnapshot_;
    std::vector<JournalEvent> visit_;     // the keys taken since the menu last waited
    std::optional<std::string> unshown_;  // a problem the timing screen has not shown yet
};

}  // namespace tvx
