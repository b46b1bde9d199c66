#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/keyboard.h"
#include "session/context.h"
#include "session/session_events.h"
#include "store/journal_store.h"
#include "store/state_snapshot.h"

namespace tvx {

// Writes the journals of a run. Every key the program takes goes into the journal of the
// session in progress, if any, with the reading it was taken at. A session start opens a new
// journal: its header holds the settings as they stood when the main menu last waited for a
// key, and the keys taken since then follow it (they lead from the menu to the start, the
// last of them the key that started it); the journal before it ends with "next" and the new
// session's id. A finished journal ends with its summary line. Nothing here waits for the
// disk: JournalFile flushes in the background.
//
// A journal whose name is found gone at a write (its folder or file removed) is written
// anew, whole, into a new journal at once. A journal that cannot be made at its session's
// start (the folder gone, a full disk) is kept in memory and made at the next key, or within
// a second, once it can be. While presses are held back (a full disk, a journal not made
// yet) the status line keeps a mark; when they are all written again, it says so. That holds
// across a session start too: the journal of the session before keeps its held-back lines (or,
// never made, its whole text) and is written as soon as it can be, then given its summary.
class JournalRecorder : public KeyObserver, public SessionEvents {
public:
    explicit JournalRecorder(JournalStore& store) : store_(store) {}

    void keyTaken(const KeyText& key, Hundredths reading) override;

    void atMenu(const SessionState& state) override;
    // Opens the session's journal.
    void sessionStarted(Context& ctx) override;
    // A line for a person reading the journal: the setting changed at the main menu.
    void settingChanged(const SessionState& state, MenuSetting setting) override;
    void saved(const Status& outcome, const std::string& path) override;
    // The journal in progress is finished ("end", its summary) and closed.
    void quitConfirmed() override;
    // Recovery declined: the journal gets "closed" and its summary, from the state its
    // replay left.
    static void closeDeclined(JournalStore& store, JournalFile& file, const ParsedJournal& journal,
                              const SessionState& state);
    // A recovered session carries on in its own journal, which gets "resume".
    void carryOn(std::unique_ptr<JournalFile> file, const JournalHeader& header);

    // A journal problem not yet shown, as the status row says it; what was held back is
    // tried again each time it is asked (once a second), and written again said once.
    std::optional<std::string> takeNotice() override;
    // kHeldBackMark while presses are held back.
    std::string_view statusMark() override;
    static constexpr std::string_view kHeldBackMark = "J!";

    // The path of the journal in progress, or empty.
    std::string currentPath() const { return file_ ? file_->path() : std::string(); }

private:
    void append(const JournalEvent& event);
    void noteProblem(const Error& error);
    void noteText(std::string text);
    void collectProblem();
    void writeAnew();
    void makeUnmade();
    void finish(EventKind kind, std::string text = {});

    // What a finished journal's summary is made of.
    struct Closing {
        std::string format;
        Hundredths start{};
        std::vector<JournalSummary::Kart> laps;
    };
    // Appends the summary and sets the journal aside as finished once it is whole.
    void close(JournalFile& file, const Closing& closing);

    // A session's journal that could not be made yet: its whole text, kept until it can.
    struct Unmade {
        std::string id;    // the session's id, as its start names it
        std::string text;  // the header and every line since
        Hundredths lastReading{};
        bool dropping = false;  // past the backlog's limit: further lines are dropped
    };

    // The journal of a session before the one in progress, ended by its start: closed at the
    // menu once every line is in; until then tried again as the journal in progress is.
    struct Earlier {
        std::unique_ptr<JournalFile> file;  // null while it is not made
        std::optional<Unmade> unmade;       // its whole text while it is not
        std::optional<Closing> closing;     // the summary it is still due
        std::string next;                   // the session its "next" line names
        bool nextMade = false;              // that session's journal exists: the summary is due
        bool written() const { return file && file->whole(); }
        bool done() const { return written() && !closing; }
    };
    // Gives a journal before its summary once it is whole and the next one is made.
    void closeIfDue(Earlier& earlier);
    void keepEarlier(Earlier earlier);
    void writeEarlier(Earlier& earlier);
    void writeEarlier();
    // The journal of session `id` was made: the one before it is due its summary.
    void nextJournalMade(const std::string& id);

    JournalStore& store_;
    std::unique_ptr<JournalFile> file_;
    std::optional<Unmade> unmade_;  // the session's journal, while it cannot be made
    std::vector<Earlier> earlier_;
    StateSnapshot menuSnapshot_;
    std::vector<JournalEvent> visit_;             // the keys taken since the menu last waited
    std::string format_;                          // of the journal in progress
    Hundredths start_{};                          // its start
    std::vector<JournalSummary::Kart> menuLaps_;  // each kart's laps when the menu last waited
    std::optional<std::string> unshown_;          // a notice the timing screen has not shown yet
    bool keysetWritten_ = false;                  // the file says how its correction keys read
    bool heldBack_ = false;                       // presses were held back at the last look
};

}  // namespace tvx
