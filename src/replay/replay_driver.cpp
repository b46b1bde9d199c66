/*
 * Plays a journal's keys through the menu loop it is handed and keeps the state that results. The
 * recorded settings go into the state first; then the loop is entered once per segment, and the
 * terminal unwinds it by throwing once the keys and the F10 are used up. Saves made meanwhile are
 * answered from the recorded outcomes, and an exception out of the loop becomes status_.
 */
#include "replay/replay_driver.h"

#include <exception>

namespace tvx {

ReplayDriver::ReplayDriver(const ParsedJournal& journal, const SessionState& startUp)
    : ownTerminal_(std::make_unique<ReplayTerminal>(journal.header.origin, journal.header.start,
                                                    replaySegments(journal))),
      terminal_(*ownTerminal_),
      console_(terminal_),
      state_(startUp),
      snapshot_(journal.header.snapshot),
      endsInNext_(!journal.events.empty() && journal.events.back().kind == EventKind::Next),
      format_(sessionFormat(journal.header.format)) {}

LapModel ReplayDriver::laps() const {
    return format_ ? lapModel(reportState(), format_->laps()) : LapModel{};
}

// endsInNext_ stays false here, so reportState() is state_ throughout.
ReplayDriver::ReplayDriver(const JournalHeader& header, const SessionState& startUp,
                           ReplayFeed& feed)
    : terminal_(feed),
      console_(terminal_),
      state_(startUp),
      snapshot_(header.snapshot),
      format_(sessionFormat(header.format)) {}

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

Status ReplayDriver::run(const MenuLoop& menuLoop) {
    const auto cannot = [this](std::string why) {
        status_ = Error{Fault::CannotReplay, {}, std::move(why)};
        return status_;
    };
    if (!format_) return cannot("its format is unknown");
    if (Status restored = restoreSnapshot(snapshot_, state_); !restored)
        return cannot("its settings do not restore: " + restored.error().text());
    Context ctx{state_, console_};
    ctx.events = this;
    ctx.files.write = [this](const std::string& path, const std::string&) {
        return recordedSave(path);
    };
    // The path the journal recorded, so the replay says what the operator's screen said.
    ctx.files.savedPath = [this](const std::string& path) {
        return savedPath_.empty() ? absolutePath(path) : savedPath_;
    };
    ctx.files.openEmpty = [](const std::string&) { return -1; };
    try {
        // state_ is not reset between segments, so each carries on from where the last left it.
        // The body runs at least once, even for a journal without keys.
        do {
            try {
                menuLoop(ctx);
            } catch (const ReplayFinished&) {
            }
            clearKeyboard();
        } while (terminal_.nextSegment());
    } catch (const std::exception& e) {
        return cannot(e.what());
    } catch (...) {
        return cannot("the replay failed");
    }
    return status_;
}

Status ReplayDriver::recordedSave(const std::string& path) {
    std::optional<SaveOutcome> outcome = terminal_.takeSave();
    savedPath_ = outcome ? outcome->path : std::string();
    if (!outcome || outcome->ok) return {};
    return Error{Fault::NotSaved, path, outcome->reason};
}

void ReplayDriver::atMenu(const SessionState& state) {
    // After the F10 the menu is reached by the replay's own doing; recording then would replace
    // the state before the next session's start with a later one.
    if (terminal_.exitGiven()) return;
    keysAtMenu_ = terminal_.keysGiven();
    if (endsInNext_) reportState_ = state;
}

}  // namespace tvx
