#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include "core/clock_frame.h"
#include "core/console.h"
#include "core/curses_terminal.h"
#include "live/serve.h"
#include "replay/session_formats.h"
#include "session/session_state.h"
#include "shell/command_line.h"
#include "shell/follow_command.h"
#include "shell/program.h"
#include "shell/recovery.h"
#include "shell/session_commands.h"

namespace {

// A live view yields to the timing program when the machine is busy: ten steps of niceness
// below the priority it was started with (a failure to change it is harmless).
void yieldToTheTimingProgram() {
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    if (errno == 0) setpriority(PRIO_PROCESS, 0, std::min(nice + 10, 19));
}

}  // namespace

int main(int argc, char** argv) {
    tvx::useSessionFormats();
    // The command line and the standard streams are judged before the terminal is touched.
    tvx::CommandLine command = tvx::parseCommandLine(tvx::commandArguments(argc, argv));
    // Without the screen, a reader that goes away (`| head`) fails a write with EPIPE, which
    // finishCommand answers, instead of killing the program.
    if (command.action != tvx::CommandAction::RunScreens) std::signal(SIGPIPE, SIG_IGN);
    // A file grown past the size limit (ulimit -f) fails its write with EFBIG, which the
    // journal holds back and a save reports, instead of killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
    if (tvx::isSessionCommand(command.action)) {
        return tvx::finishCommand(
            tvx::runSessionCommand(command, tvx::stateFolderFromEnvironment()));
    }
    if (command.action == tvx::CommandAction::Serve) {
        const tvx::StateFolder folder = tvx::stateFolderFromEnvironment();
        if (folder.problem) {
            std::fprintf(stderr, "torvanex: %s\n", folder.problem->text().c_str());
            return 1;
        }
        yieldToTheTimingProgram();
        return tvx::runServe({folder.path, command.listen, {}, command.publish},
                             tvx::replayProgram(tvx::programActions()));
    }
    const bool follow = command.action == tvx::CommandAction::FollowSession;
    std::optional<std::string> session;
    if (follow && !command.operands.empty()) session = command.operands[0];
    if (follow) {
        if (auto refusal = tvx::followRefusal(tvx::stateFolderFromEnvironment(), session))
            return tvx::finishCommand(*refusal);
    } else if (command.action != tvx::CommandAction::RunScreens) {
        return tvx::finishCommand(command);
    }
    if (tvx::Status present =
            tvx::terminalsPresent(isatty(STDIN_FILENO) != 0, isatty(STDOUT_FILENO) != 0);
        !present) {
        std::fprintf(stderr, "torvanex: %s\n", present.error().text().c_str());
        return tvx::kUsageExitStatus;
    }

    tvx::Result<std::unique_ptr<tvx::CursesTerminal>> opened = tvx::CursesTerminal::open();
    if (!opened) {
        std::fprintf(stderr, "%s\n", opened.error().text().c_str());
        return tvx::kUsageExitStatus;
    }
    std::unique_ptr<tvx::CursesTerminal> terminal = std::move(*opened);
    if (follow) {
        yieldToTheTimingProgram();
        return tvx::runFollow(
            *terminal, [&terminal](int fd) { terminal->wakeOnInput(fd); },
            tvx::stateFolderFromEnvironment(), session);
    }
    // A recovered session's clock carries on in its own frame, from the day it began.
    tvx::ClockFrame frame(*terminal);
    tvx::Console console(frame);
    tvx::SessionState state;
    tvx::Context ctx{state, console};
    tvx::runJournaledProgram(ctx, tvx::programActions(), tvx::stateFolderFromEnvironment(), &frame);
    return 0;
}
