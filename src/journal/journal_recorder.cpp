#include "journal/journal_recorder.h"

#include "core/characters.h"
#include "journal/journal_text.h"

namespace tvx {

namespace {

// The words a journal file's own problems begin with; the status row says them its own way.
constexpr std::string_view kFileProblem = "the journal cannot be written: ";

// The session id a journal file is named by.
std::string idOfPath(const std::string& path) {
    std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return name.substr(0, name.rfind('.'));
}

}  // namespace

void JournalRecorder::noteProblem(std::string text) {
    if (text.starts_with(kFileProblem)) text.erase(0, kFileProblem.size());
    if (!unshown_) unshown_ = std::move(text);
}

void JournalRecorder::collectProblem() {
    if (!file_) return;
    if (auto problem = file_->takeProblem()) noteProblem(*problem);
}

void JournalRecorder::append(const JournalEvent& event) {
    if (!file_) return;
    file_->appendEvent(event);
    collectProblem();
}

void JournalRecorder::keyTaken(const KeyText& key, Hundredths reading) {
    JournalEvent event = JournalEvent::keyAt(reading, key);
    append(event);
    visit_.push_back(std::move(event));
}

void JournalRecorder::atMenu(const SessionState& state) {
    menuSnapshot_ = snapshotOf(state);
    visit_.clear();
    retired_.reset();
}

void JournalRecorder::sessionStarted(Context& ctx) {
    JournalHeader header{ctx.con.terminal().startDate(), ctx.state.modeTag, ctx.clock(),
                         menuSnapshot_};
    JournalStore::Opened opened = store_.create(header);
    if (file_) {
        // The session before ends here; its journal names the one that follows, even one whose
        // journal could not be made.
        std::string next =
            opened.file ? idOfPath(opened.file->path()) : sessionIdFor(header.origin, header.start);
        append(JournalEvent::of(EventKind::Next, next));
        retired_ = std::move(file_);
    }
    file_ = std::move(opened.file);
    if (!file_) {
        noteProblem(opened.problem);
        return;
    }
    // The keys from the menu to this start. They came at or before the start, and the journal
    // holds no reading before it: they are written at the start's reading (nothing they lead
    // through reads the clock for what is recorded).
    for (const JournalEvent& e : visit_) append(e);
}

void JournalRecorder::saved(const std::optional<std::string>& failure) {
    append(failure ? JournalEvent::of(EventKind::SaveFailed, *failure)
                   : JournalEvent::of(EventKind::SaveOk));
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
    }
}

void JournalRecorder::quitConfirmed() {
    append(JournalEvent::of(EventKind::End));
    file_.reset();
    retired_.reset();
}

void JournalRecorder::carryOn(std::unique_ptr<JournalFile> file) {
    file_ = std::move(file);
    append(JournalEvent::of(EventKind::Resume));
}

std::optional<std::string> JournalRecorder::takeNotice() {
    collectProblem();
    if (!unshown_) return std::nullopt;
    std::string notice = "  Journal not written: " + *unshown_;
    unshown_.reset();
    return notice;
}

}  // namespace tvx
