#include "shell/follow_command.h"

#include <set>

#include "core/clock_frame.h"
#include "core/console.h"
#include "live/follow_terminal.h"
#include "replay/replay_driver.h"
#include "session/banner.h"
#include "shell/main_menu.h"
#include "shell/program.h"
#include "shell/session_commands.h"

namespace tvx {

namespace {

constexpr Hundredths kRetry{100};  // a folder that is not there yet is looked for again

// The follower's own page: why it shows no session, until one is there to follow or q.
// `next` says whether one is there now.
bool waitOnPage(Terminal& host, FolderWatch& watch, const std::string& why,
                const std::function<bool()>& next) {
    Console con(host);
    con.clearScreen();
    drawBanner(con);
    con.moveCursor(10, 1);
    for (std::size_t at = 0, end = 0; end != std::string::npos; at = end + 1) {
        end = why.find('\n', at);
        con.writeLineFitted(why.substr(at, end == std::string::npos ? end : end - at));
    }
    con.writeLine();
    con.writeLineFitted("  Sessions are looked for in " + watch.folder());
    con.writeLine();
    con.writeLine("  Press q to leave.");
    for (;;) {
        watch.retry();
        watch.drain();
        if (next()) return true;
        host.show(con.page());
        // Without inotify the folder is looked at again every second.
        Hundredths until = watch.fd() >= 0 ? kForever : host.clock() + kRetry;
        try {
            if (auto key = host.waitKey(until); key && *key == "q") return false;
        } catch (const QuitAtTerminal&) {
            return false;  // Esc on the notice of a terminal too small
        }
    }
}

// The session's journal: in the folder while it can be timed (or is about to be made), in its
// folder of finished journals once it is finished.
std::string pathOf(const StateFolder& folder, const std::string& id) {
    return keptJournalPath(folder.path, id).value_or(folder.path + "/" + id + ".tvj");
}

}  // namespace

std::optional<CommandLine> followRefusal(const StateFolder& folder,
                                         const std::optional<std::string>& session) {
    if (folder.problem) return commandFailure(*folder.problem);
    if (!session) return std::nullopt;
    if (!isSessionId(*session)) return commandFailure(Error{Fault::NotASessionId, {}, *session});
    if (!keptJournalPath(folder.path, *session))
        return commandFailure(Error{Fault::NoSuchSession, folder.path, *session});
    return std::nullopt;
}

int runFollow(Terminal& host, const std::function<void(int fd)>& wakeOn, const StateFolder& folder,
              const std::optional<std::string>& session) {
    ClockFrame frame(host);
    FolderWatch watch(folder.path);
    wakeOn(watch.fd());
    std::optional<std::string> id = session;
    std::set<std::string> cannot;  // sessions that could not be followed: not taken again
    std::string why = "  No session is being timed now: waiting for one to start.";
    for (;;) {
        if (!id) {
            bool found = waitOnPage(frame, watch, why, [&] {
                id = sessionBeingTimed(folder.path, cannot);
                return id.has_value();
            });
            if (!found) return 0;
            why = "  No session is being timed now: waiting for one to start.";
        }
        const std::string path = pathOf(folder, *id);
        JournalTail tail(path);
        // A journal just made may not hold its whole header yet.
        bool headed = waitOnPage(frame, watch, "  Waiting for the session " + *id + " to begin.",
                                 [&] { return !tail.readMore() || tail.header().has_value(); });
        if (!headed) return 0;
        if (!tail.status() || !frame.rebase(tail.header()->origin)) {
            why = "  The session " + *id + " cannot be followed:\n  " +
                  (tail.status() ? std::string("it began after today or more than 400 days ago")
                                 : tail.status().error().text()) +
                  ".";
            cannot.insert(*id);
            id.reset();
            continue;
        }
        FollowTerminal feed(frame, tail, watch);
        SessionState startUp;
        storeStartUpValues(startUp);
        ReplayDriver driver(*tail.header(), startUp, feed);
        MenuActions actions = programActions();
        const Status played = driver.run([&actions](Context& ctx) { runMenuLoop(ctx, actions); });
        if (feed.left()) return 0;
        if (feed.writerGone()) {
            // Followed again from its start once a later run brings it back.
            why = "  The run timing the session " + *id +
                  " has ended without finishing it:\n  waiting for it to be brought back, or for "
                  "a new session.";
            id.reset();
            continue;
        }
        if (!played && !feed.finish()) {
            why = "  The session " + *id + " cannot be followed:\n  " + played.error().text() + ".";
            cannot.insert(*id);
            id.reset();
            continue;
        }
        // On into the session that followed, when its journal could be made.
        if (feed.finish() && feed.finish()->kind == EventKind::Next &&
            keptJournalPath(folder.path, feed.finish()->text)) {
            id = feed.finish()->text;
        } else {
            id.reset();
        }
    }
}

}  // namespace tvx
