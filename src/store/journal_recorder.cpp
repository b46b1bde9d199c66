#include "store/journal_recorder.h"

#include <algorithm>
#include <utility>

#include "core/characters.h"
#include "session/session_screen.h"
#include "store/format_names.h"
#include "store/journal_text.h"

namespace tvx {

namespace {

constexpr std::string_view kProblemLead = "  Journal not written: ";
constexpr std::string_view kWrittenAgain = "  Journal written again: every press is in it";
constexpr std::string_view kWrittenAnew =
    "  Journal removed: the session is written anew into a new journal";

// The session id a journal file is named by.
std::string idOfPath(const std::string& path) {
    std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.substr(0, name.rfind('.'));
}

}  // namespace

void JournalRecorder::noteText(std::string text) {
    if (!unshown_) unshown_ = std::move(text);
}

void JournalRecorder::noteProblem(const Error& error) {
    // A failed write says only its reason after the lead, which says the rest.
    const Error shown = error.fault == Fault::JournalNotWritten
                            ? Error{Fault::Unreadable, {}, error.detail}
                            : error;
    noteText(fittedMessage(kProblemLead, shown, static_cast<std::size_t>(kLapsLeftColumn - 1)));
}

void JournalRecorder::collectProblem() {
    if (!file_) return;
    if (file_->vanished()) {
        writeAnew();
        return;
    }
    if (auto problem = file_->takeProblem()) noteProblem(*problem);
}

void JournalRecorder::writeAnew() {
    // The name is gone with everything in it: the whole journal again, under a name of its own.
    const std::string id = idOfPath(file_->path());
    Result<JournalStore::Opened> again =
        store_.createAgain(id, file_->text(), file_->lastReading(), file_->version());
    if (!again) {
        // Kept as it is: a later write tries again, and the notice says why not now.
        noteProblem(again.error());
        return;
    }
    file_ = std::move(again->file);
    unshown_.reset();
    noteText(std::string(kWrittenAnew));
}

void JournalRecorder::makeUnmade() {
    if (!unmade_) return;
    Result<JournalStore::Opened> made =
        store_.createAgain(unmade_->id, unmade_->text, unmade_->lastReading);
    // Not yet: kept as it is, and tried again at the next key or look; the first failure was
    // said when the session started.
    if (!made) return;
    file_ = std::move(made->file);
    // Lines dropped past the backlog's limit leave a gap: nothing may follow it.
    if (unmade_->dropping) file_->dropFromHere();
    nextJournalMade(unmade_->id);
    unmade_.reset();
}

void JournalRecorder::nextJournalMade(const std::string& id) {
    for (Earlier& e : earlier_)
        if (e.next == id) e.nextMade = true;
}

void JournalRecorder::append(const JournalEvent& event) {
    if (unmade_) {
        auto line = appendedLine(event, unmade_->lastReading, kJournalVersion);
        if (!line || unmade_->dropping) return;
        if (unmade_->text.size() + line->size() + 1 > JournalFile::kLongestBacklog) {
            unmade_->dropping = true;
            noteProblem({Fault::BacklogFull, store_.folder(), {}});
            return;
        }
        unmade_->text += *line + "\n";
        makeUnmade();
        return;
    }
    if (!file_) return;
    // Its outcome is told by the file's problem, taken just below.
    (void)file_->appendEvent(event);
    collectProblem();
}

void JournalRecorder::finish(EventKind kind, std::string text) {
    makeUnmade();
    // Never made: the finishing line is kept with the rest, to go in if it still can.
    append(JournalEvent::of(kind, std::move(text)));
    if (!file_) return;
    close(*file_, {format_, start_, menuLaps_});
    collectProblem();
}

void JournalRecorder::close(JournalFile& file, const Closing& closing) {
    JournalSummary summary{closing.format, closing.start, file.lastReading(), closing.laps,
                           file.text().size()};
    // A summary that cannot be written leaves a journal that is read whole, as older ones are.
    if (auto line = formatSummary(summary, file.version());
        line && file.append(*line) && file.whole()) {
        // One that cannot be moved stays beside the others: start-up then reads its last line.
        (void)store_.retire(file);
    }
}

void JournalRecorder::closeIfDue(Earlier& e) {
    if (!e.written() || !e.closing || !e.nextMade) return;
    close(*e.file, *e.closing);
    e.closing.reset();
}

void JournalRecorder::keepEarlier(Earlier earlier) {
    // Whole now: finished at once. Closed at the menu all the same, so that the start does not
    // wait for the disk.
    closeIfDue(earlier);
    earlier_.push_back(std::move(earlier));
}

void JournalRecorder::writeEarlier(Earlier& e) {
    if (e.done()) return;
    if (!e.file) {
        Result<JournalStore::Opened> made =
            store_.createAgain(e.unmade->id, e.unmade->text, e.unmade->lastReading);
        if (!made) return;
        e.file = std::move(made->file);
        if (e.unmade->dropping) e.file->dropFromHere();
        nextJournalMade(e.unmade->id);
        e.unmade.reset();
    } else if (e.file->vanished()) {
        Result<JournalStore::Opened> again = store_.createAgain(
            idOfPath(e.file->path()), e.file->text(), e.file->lastReading(), e.file->version());
        if (!again) return;
        e.file = std::move(again->file);
    } else if (e.file->keptBack() > 0) {
        (void)e.file->appendText({});
    }
    (void)e.file->takeProblem();  // the mark says it is held back; the reason was told
    closeIfDue(e);
}

void JournalRecorder::writeEarlier() {
    for (Earlier& e : earlier_) writeEarlier(e);
}

void JournalRecorder::keyTaken(const KeyText& key, Hundredths reading) {
    if (key == keys::F(8) && (file_ || unmade_) && !keysetWritten_) {
        // Before the first correction menu: its keys are read as this version reads them.
        append(JournalEvent::of(EventKind::Keyset, std::to_string(kKeyset)));
        keysetWritten_ = true;
    }
    JournalEvent event = JournalEvent::keyAt(reading, key);
    append(event);
    visit_.push_back(std::move(event));
    // At every key, on every screen: what a journal before holds back is tried again too.
    writeEarlier();
}

void JournalRecorder::atMenu(const SessionState& state) {
    menuSnapshot_ = snapshotOf(state);
    menuLaps_ = kartsOf(state, format_);
    visit_.clear();
    makeUnmade();
    writeEarlier();
    std::erase_if(earlier_, [](const Earlier& e) { return e.done(); });
}

void JournalRecorder::sessionStarted(Context& ctx) {
    JournalHeader header{ctx.con.terminal().startDate(), ctx.state.modeTag, ctx.clock(),
                         menuSnapshot_};
    makeUnmade();
    Result<JournalStore::Opened> opened = store_.create(header);
    if (file_ || unmade_) {
        // The session before ends here; its journal names the one that follows, even one whose
        // journal could not be made. Until that journal is made it gets no summary: it stays
        // one to bring back after a crash. What it still holds back (all of it, if it was never
        // made) is written as soon as it can be.
        std::string next =
            opened ? idOfPath(opened->file->path()) : sessionIdFor(header.origin, header.start);
        append(JournalEvent::of(EventKind::Next, next));
        Earlier before;
        before.file = std::move(file_);
        before.unmade = std::move(unmade_);
        before.closing = Closing{format_, start_, menuLaps_};
        before.next = next;
        before.nextMade = static_cast<bool>(opened);
        keepEarlier(std::move(before));
        file_.reset();
        unmade_.reset();
    }
    format_ = header.format;
    start_ = header.start;
    if (opened) {
        file_ = std::move(opened->file);
    } else {
        // Held back as a failed write is: in memory, made as soon as it can be.
        noteProblem(opened.error());
        unmade_ =
            Unmade{sessionIdFor(header.origin, header.start), formatHeader(header), header.start};
        heldBack_ = true;
    }
    keysetWritten_ = false;
    // The keys from the menu to this start. They came at or before the start, and the journal
    // holds no reading before it: they are written at the start's reading (nothing they lead
    // through reads the clock for what is recorded).
    for (const JournalEvent& e : visit_) append(e);
}

void JournalRecorder::saved(const Status& outcome, const std::string& path) {
    append(outcome ? JournalEvent::of(EventKind::SaveOk, path)
                   : JournalEvent::of(EventKind::SaveFailed, outcome.error().detail));
}

void JournalRecorder::settingChanged(const SessionState& s, MenuSetting setting) {
    switch (setting) {
        case MenuSetting::SessionLength:
            append(JournalEvent::of(
                EventKind::Note,
                "session length " + journal::doubleText(s.raceMinutes) + " minutes"));
            break;
        case MenuSetting::TrackLength:
            append(JournalEvent::of(EventKind::Note,
                                    "track length " + journal::doubleText(s.trackLength) +
                                        (s.unitsSign == -1 ? " miles" : " kilometers")));
            break;
        case MenuSetting::TeamRules:
            append(JournalEvent::of(EventKind::Note, "team rules changed"));
            break;
    }
}

void JournalRecorder::quitConfirmed() {
    finish(EventKind::End);
    writeEarlier();
    file_.reset();
    unmade_.reset();
    earlier_.clear();
}

void JournalRecorder::closeDeclined(JournalStore& store, JournalFile& file,
                                    const ParsedJournal& journal, const SessionState& state) {
    // Declined at start-up, before any screen: a failure leaves the session unfinished, so the
    // next start-up offers it again, which is all that could be done about it now.
    (void)file.appendEvent(JournalEvent::of(EventKind::Closed));
    JournalSummary summary{journal.header.format, journal.header.start, file.lastReading(),
                           kartsOf(state, journal.header.format), file.text().size()};
    if (auto line = formatSummary(summary, file.version());
        line && file.append(*line) && file.whole()) {
        (void)store.retire(file);  // as in finish()
    }
}

void JournalRecorder::carryOn(std::unique_ptr<JournalFile> file, const JournalHeader& header) {
    file_ = std::move(file);
    keysetWritten_ = false;
    format_ = header.format;
    start_ = header.start;
    append(JournalEvent::of(EventKind::Resume));
}

std::optional<std::string> JournalRecorder::takeNotice() {
    // What was held back is tried again once a second, not only at the next press.
    if (file_ && file_->keptBack() > 0) (void)file_->appendText({});
    makeUnmade();
    collectProblem();
    writeEarlier();
    // Held back while anything given has not gone in; lines dropped past the backlog's limit
    // never do, so the mark stays and "written again" is not said.
    const bool heldBack =
        unmade_ || (file_ && !file_->whole()) ||
        std::any_of(earlier_.begin(), earlier_.end(), [](const Earlier& e) { return !e.done(); });
    const bool wasHeldBack = std::exchange(heldBack_, heldBack);
    if (wasHeldBack && !heldBack) noteText(std::string(kWrittenAgain));
    return std::exchange(unshown_, std::nullopt);
}

std::string_view JournalRecorder::statusMark() { return heldBack_ ? kHeldBackMark : ""; }

}  // namespace tvx
