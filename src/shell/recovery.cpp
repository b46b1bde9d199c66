#include "shell/recovery.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "core/characters.h"
#include "replay/session_formats.h"
#include "replay/session_laps.h"
#include "store/journal_recorder.h"

namespace tvx {

namespace {

constexpr int kQuestionRow = 10;
constexpr std::size_t kNoticeWidth = 80;

bool sameDate(CalendarDate a, CalendarDate b) {
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

std::string ordinal(int n) {
    const char* suffix = "th";
    if (n % 100 < 11 || n % 100 > 13) {
        if (n % 10 == 1) suffix = "st";
        if (n % 10 == 2) suffix = "nd";
        if (n % 10 == 3) suffix = "rd";
    }
    return std::to_string(n) + suffix;
}

// The start as the question says it; with the session's place in its second when another
// session began in the same second (a second one of it is kept, finished or not), so the two
// are told apart.
std::string startText(const SessionInfo& s, const JournalStore& store) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d-%02d-%04d %02d:%02d:%02d", s.date.month, s.date.day,
                  s.date.year, s.hour, s.minute, s.second);
    std::string text = buf;
    const int number = s.id.size() > 19 ? std::atoi(s.id.c_str() + 20) : 1;
    if (number > 1 || store.pathOfId(s.id + "-2")) text += " (" + ordinal(number) + ")";
    return text;
}

// The start-up's notices, one a line, in the order they came.
struct Notices {
    std::vector<std::string> lines;
    void add(std::string line) { lines.push_back(std::move(line)); }
    void add(std::string_view lead, const Error& error) {
        lines.push_back(fittedMessage(lead, error, kNoticeWidth, 2));
    }
    std::string text() const {
        std::string out;
        for (const std::string& line : lines) out += (out.empty() ? "" : "\n") + line;
        return out;
    }
};

// Journals whose header no instance holds and none can read go aside, so they are never
// offered again; journals that cannot be read at all (no permission, a link, a folder) are
// named with their reason and left as they are. Up to four lines; the rest are counted.
void sortOutUnreadable(JournalStore& store, const std::vector<SessionInfo>& sessions,
                       Notices& notices) {
    constexpr std::size_t kMostNamed = 4;
    std::size_t named = 0, more = 0;
    auto say = [&](const std::string& lead, const Error& error) {
        if (named++ < kMostNamed) {
            notices.add(lead, error);
        } else {
            ++more;
        }
    };
    for (const SessionInfo& s : sessions) {
        if (s.unusable && s.problem) {
            say("  Journal " + s.id + " left alone: ", *s.problem);
        } else if (s.bad && !s.locked && s.problem) {
            // The reason after the name, in few words so that the line holds it.
            if (Status aside = store.setAside(s.path); !aside) {
                say("  Journal " + s.id + " cannot be set aside: ", aside.error());
                continue;
            }
            Error why = *s.problem;
            why.path.clear();
            say("  Journal " + s.id + " set aside: ", why);
        }
    }
    if (more > 0)
        notices.add("  and " + std::to_string(more) +
                    " more journals that cannot be read: torvanex --sessions lists them");
}

// Asks until the answer is Y or N, either case.
bool askBringBack(Context& ctx, const std::string& what, const std::string& notice) {
    Console& con = ctx.con;
    for (;;) {
        con.clearScreen();
        drawBanner(con);
        drawStartUpNotice(con, notice);
        con.moveCursor(kQuestionRow, 1);
        con.writeLineFitted(what);
        std::string answer = con.askText("  Bring it back (Y/N)");
        if (answer == "Y" || answer == "y") return true;
        if (answer == "N" || answer == "n") return false;
    }
}

// A recovery candidate's journal taken for this run: held, cut to what can be carried on, and
// replayed. Nothing when it cannot be; the notices say why.
struct Taken {
    JournalStore::Opened opened;
    std::unique_ptr<ReplayDriver> replay;
};
std::optional<Taken> takeUp(JournalStore& store, const SessionInfo& candidate,
                            const MenuActions& actions, Notices& notices) {
    std::optional<std::size_t> cutAt;
    if (candidate.successorMissing) {
        // It ends in "next" for a session that was never journaled: carried on from where the
        // menu last waited, before the keys that led into that session.
        Result<ParsedJournal> whole = store.load(candidate.path);
        if (!whole) {
            notices.add("  The session " + candidate.id + " cannot be brought back: ",
                        whole.error());
            return std::nullopt;
        }
        std::unique_ptr<ReplayDriver> replay = replayJournal(*whole, actions);
        cutAt = endBeforeKey(*whole, replay->keysAtMenu());
    }
    // Held from here on, so that another instance starting meanwhile does not offer it too.
    Result<JournalStore::Opened> opened = store.reopen(candidate.path, cutAt);
    if (!opened) {
        // Taken meanwhile by another instance: it is that one's, and it says nothing here.
        if (opened.error().fault != Fault::InUse)
            notices.add("  The session " + candidate.id + " cannot be brought back: ",
                        opened.error());
        return std::nullopt;
    }
    std::unique_ptr<ReplayDriver> replay = replayJournal(*opened->journal, actions);
    if (!replay->status()) {
        opened->file.reset();
        // Kept aside, or where it is when it cannot be moved: either way it is not offered
        // again in this run, and the notice says why it was not.
        (void)store.setAside(candidate.path);
        notices.add("  The session " + candidate.id + " cannot be replayed (" +
                    replay->status().error().text() + "); it is kept aside.");
        return std::nullopt;
    }
    if (opened->journal->damaged()) {
        const std::size_t n = opened->journal->leftOutLines;
        notices.add("  The journal is damaged at line " +
                    std::to_string(opened->journal->damagedLine) + ": " + std::to_string(n) +
                    (n == 1 ? " line from there is" : " lines from there are") + " left out.");
        notices.add("  The whole journal is kept beside it as " +
                    opened->keptAs.substr(opened->keptAs.rfind('/') + 1) + ".");
    }
    return Taken{std::move(*opened), std::move(replay)};
}

// The line that names a session left unfinished, as the recovery question begins.
std::string notClosedText(const SessionInfo& s, const JournalStore& store,
                          const ReplayDriver& replay) {
    const int laps = totalLaps(kartLaps(replay.state(), *replay.format()));
    return "  A " + std::string(replay.format()->word) + " session of " + startText(s, store) +
           " with " + std::to_string(laps) + (laps == 1 ? " lap" : " laps") + " was not closed.";
}

// A state folder this run cannot write in, but can read: the newest session a lost run left
// unfinished there is named, with how to read it, as it cannot be carried on.
void nameUnfinishedInUnwritable(const std::string& folder, const MenuActions& actions,
                                Notices& notices) {
    const JournalStore reader(folder, StoreAccess::Read);
    if (reader.problem()) return;
    std::optional<SessionInfo> candidate = JournalStore::recoveryCandidate(reader.list(false));
    if (!candidate) return;
    Result<ParsedJournal> read = reader.load(candidate->path);
    if (!read) return;
    std::unique_ptr<ReplayDriver> replay = replayJournal(*read, actions);
    if (!replay->status()) return;
    notices.add(notClosedText(*candidate, reader, *replay));
    notices.add("  It cannot be carried on in that folder; to read it:");
    notices.add("  torvanex --report " + candidate->id + " FILE (or --csv)");
}

// Offers the newest session a lost run left unfinished; true when it is taken up again.
bool offerRecovery(Context& ctx, JournalStore& store, const std::vector<SessionInfo>& sessions,
                   JournalRecorder& recorder, ClockFrame* frame, const MenuActions& actions,
                   Notices& notices) {
    std::optional<SessionInfo> candidate = JournalStore::recoveryCandidate(sessions);
    if (!candidate) return false;
    std::optional<Taken> taken = takeUp(store, *candidate, actions, notices);
    if (!taken) return false;
    const ParsedJournal& journal = *taken->opened.journal;
    // Its clock carries on from the midnight of the day it began, up to 400 days back.
    const CalendarDate origin = journal.header.origin;
    const CalendarDate today = ctx.con.terminal().startDate();
    const long days = daysBetween(origin, today);
    if (!sameDate(origin, today) && !(frame && days > 0 && days <= 400)) {
        notices.add("  The session " + candidate->id + " cannot be brought back: it began " +
                    (days < 0 ? "after today" : "more than 400 days ago") + ".");
        return false;
    }

    const std::string what = notClosedText(*candidate, store, *taken->replay);
    if (!askBringBack(ctx, what, notices.text())) {
        JournalRecorder::closeDeclined(store, *taken->opened.file, journal, taken->replay->state());
        return false;
    }
    if (frame) frame->rebase(origin);
    ctx.state = taken->replay->state();
    recorder.carryOn(std::move(taken->opened.file), journal.header);
    return true;
}

}  // namespace

std::unique_ptr<ReplayDriver> replayJournal(const ParsedJournal& journal,
                                            const MenuActions& actions) {
    return replayProgram(actions).replay(journal);
}

ReplayProgram replayProgram(const MenuActions& actions) {
    ReplayProgram program;
    storeStartUpValues(program.startUp);
    program.menuLoop = [actions](Context& ctx) { runMenuLoop(ctx, actions); };
    return program;
}

void runJournaledProgram(Context& ctx, const MenuActions& actions, const StateFolder& folder,
                         ClockFrame* frame) {
    storeStartUpValues(ctx.state);
    Notices notices;
    std::unique_ptr<JournalStore> store;
    if (folder.problem) {
        std::string text = folder.problem->text();
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
        notices.add("  " + text);
    } else {
        store = std::make_unique<JournalStore>(folder.path);
        if (store->problem()) {
            notices.add("  Sessions are not kept: ", *store->problem());
            store.reset();
            nameUnfinishedInUnwritable(folder.path, actions, notices);
        }
    }
    std::unique_ptr<JournalRecorder> recorder;
    try {
        bool recovered = false;
        if (store) {
            recorder = std::make_unique<JournalRecorder>(*store);
            // The folder is read once, without its finished folder.
            const std::vector<SessionInfo> sessions = store->list(false);
            sortOutUnreadable(*store, sessions, notices);
            // Finished journals of an older version go where this one keeps them, once; one
            // that cannot be moved is read again at the next start, which is all it costs.
            bool moved = false;
            for (const SessionInfo& s : sessions)
                if (s.finished && !s.locked) moved = store->retire(s.path, false) || moved;
            if (moved) store->syncFolders();
            recovered = offerRecovery(ctx, *store, sessions, *recorder, frame, actions, notices);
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
        if (!recovered) askUnits(ctx, notices.text());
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
