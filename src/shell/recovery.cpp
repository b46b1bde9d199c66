#include "shell/recovery.h"

#include <cctype>
#include <cstdio>

#include "core/characters.h"
#include "journal/journal_recorder.h"
#include "journal/session_formats.h"
#include "journal/session_laps.h"

namespace tvx {

namespace {

constexpr int kNoticeRow = 8, kQuestionRow = 10;

bool sameDate(CalendarDate a, CalendarDate b) {
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

std::string startText(const SessionInfo& s) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d-%02d-%04d %02d:%02d:%02d", s.date.month, s.date.day,
                  s.date.year, s.hour, s.minute, s.second);
    return buf;
}

void setNotice(std::string& notice, std::string text) {
    if (notice.empty()) notice = "  " + std::move(text);
}

// Journals no instance holds and none can read go aside, so they are never offered again.
void setAsideUnreadable(JournalStore& store, std::string& notice) {
    int count = 0;
    std::string first;
    for (const SessionInfo& s : store.list()) {
        if (!s.bad || s.locked || store.setAside(s.path)) continue;
        if (count++ > 0) continue;
        // The reason after the name, in few words so that the line holds it.
        std::string reason = s.badReason;
        if (reason.starts_with("the journal ")) reason.erase(0, 12);
        first = s.id + " set aside: " + reason;
    }
    if (count == 1) setNotice(notice, "Journal " + first);
    if (count > 1)
        setNotice(notice, std::to_string(count) + " journals set aside, the first " + first);
}

// Asks until the answer is Y or N, either case.
bool askBringBack(Context& ctx, const std::string& what, const std::string& notice) {
    Console& con = ctx.con;
    for (;;) {
        con.clearScreen();
        drawBanner(con);
        if (!notice.empty()) {
            con.moveCursor(kNoticeRow, 1);
            con.writeLineFitted(notice);
        }
        con.moveCursor(kQuestionRow, 1);
        con.writeLineFitted(what);
        std::string answer = con.askText("  Bring it back (Y/N)");
        if (answer == "Y" || answer == "y") return true;
        if (answer == "N" || answer == "n") return false;
    }
}

// Offers the newest session a lost run left unfinished; true when it is taken up again.
bool offerRecovery(Context& ctx, JournalStore& store, JournalRecorder& recorder, ClockFrame* frame,
                   const MenuActions& actions, std::string& notice) {
    std::optional<SessionInfo> candidate = store.recoveryCandidate();
    if (!candidate) return false;
    // Held from here on, so that another instance starting meanwhile does not offer it too.
    JournalStore::Opened opened = store.reopen(candidate->path);
    if (!opened.file) {
        // Taken meanwhile by another instance: it is that one's.
        if (opened.problem.find("in use") == std::string::npos) {
            setNotice(notice, "The session " + candidate->id +
                                  " cannot be brought back: " + opened.problem);
        }
        return false;
    }
    std::unique_ptr<ReplayDriver> replay = replayJournal(*opened.journal, actions);
    if (!replay->problem().empty()) {
        opened.file.reset();
        store.setAside(candidate->path);
        setNotice(notice, "The session " + candidate->id + " cannot be replayed (" +
                              replay->problem() + "); it is kept aside.");
        return false;
    }
    // Its clock carries on from the midnight of the day it began, up to 400 days back.
    const CalendarDate origin = opened.journal->header.origin;
    const CalendarDate today = ctx.con.terminal().startDate();
    const long days = daysBetween(origin, today);
    if (!sameDate(origin, today) && !(frame && days > 0 && days <= 400)) {
        setNotice(notice, "The session " + candidate->id + " cannot be brought back: it began " +
                              (days < 0 ? "after today" : "more than 400 days ago") + ".");
        return false;
    }

    const std::vector<KartLaps> karts = kartLaps(replay->state(), *replay->format());
    const int laps = totalLaps(karts);
    const std::string what = "  A " + std::string(replay->format()->word) + " session of " +
                             startText(*candidate) + " with " + std::to_string(laps) +
                             (laps == 1 ? " lap" : " laps") + " was not closed.";
    if (!askBringBack(ctx, what, notice)) {
        opened.file->appendEvent(JournalEvent::of(EventKind::Closed));
        return false;
    }
    if (frame) frame->rebase(origin);
    ctx.state = replay->state();
    recorder.carryOn(std::move(opened.file));
    return true;
}

}  // namespace

std::unique_ptr<ReplayDriver> replayJournal(const ParsedJournal& journal,
                                            const MenuActions& actions) {
    SessionState startUp;
    storeStartUpValues(startUp);
    auto driver = std::make_unique<ReplayDriver>(journal, startUp);
    driver->run([&actions](Context& ctx) { runMenuLoop(ctx, actions); });
    return driver;
}

void runJournaledProgram(Context& ctx, const MenuActions& actions, const StateFolder& folder,
                         ClockFrame* frame) {
    storeStartUpValues(ctx.state);
    std::string notice;
    std::unique_ptr<JournalStore> store;
    if (!folder.problem.empty()) {
        std::string text = folder.problem;
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        setNotice(notice, text);
    } else {
        store = std::make_unique<JournalStore>(folder.path);
        if (!store->problem().empty()) {
            std::string text = "Sessions are not kept: " + store->problem();
            // The reason must show: a path too long for the line is left out (it is the
            // documented one).
            if (characterCount(text) + 2 > kColumns) {
                for (std::size_t at; (at = text.find(" " + folder.path)) != std::string::npos;) {
                    text.erase(at, folder.path.size() + 1);
                }
            }
            setNotice(notice, text);
            store.reset();
        }
    }
    std::unique_ptr<JournalRecorder> recorder;
    try {
        bool recovered = false;
        if (store) {
            recorder = std::make_unique<JournalRecorder>(*store);
            setAsideUnreadable(*store, notice);
            recovered = offerRecovery(ctx, *store, *recorder, frame, actions, notice);
        }
        // Attached for the run, and detached however it ends.
        struct Attached {
            Context& ctx;
            ~Attached() {
                ctx.events = &noSessionEvents();
                ctx.keys().setObserver(nullptr);
            }
        } attached{ctx};
        if (recorder) {
            ctx.events = recorder.get();
            ctx.keys().setObserver(recorder.get());
        }
        if (!recovered) askUnits(ctx, notice);
        runMenuLoop(ctx, actions);
    } catch (const QuitAtTerminal&) {
        // Esc on the notice of a terminal too small ends the program unasked. Laps of the
        // format entered last (what key 8 would save) keep their session unfinished, to be
        // offered back at the next start; without any it is finished as by the confirmed quit.
        const SessionFormat* format = sessionFormat(ctx.state.modeTag);
        if (recorder && (format == nullptr || totalLaps(kartLaps(ctx.state, *format)) == 0))
            recorder->quitConfirmed();
    }
}

}  // namespace tvx
