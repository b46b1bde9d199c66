#include "core/curses_terminal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

namespace tvx {
namespace {

// Whether the default action of `sig` ends a process, found by trying it on a child.
bool defaultActionEnds(int sig) {
    pid_t child = fork();
    if (child == 0) {
        rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        signal(sig, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, sig);
        sigprocmask(SIG_UNBLOCK, &only, nullptr);
        raise(sig);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, WUNTRACED);
    if (WIFSTOPPED(status)) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return false;
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == sig;
}

TEST(CursesTerminal, EverySignalThatEndsTheProcessIsCaught) {
    const std::vector<int> list = CursesTerminal::endingSignals();
    const std::set<int> listed(list.begin(), list.end());
    EXPECT_EQ(listed.size(), list.size()) << "a signal listed twice";
    std::set<int> ending;
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction current;
        // SIGKILL and SIGSTOP cannot be caught; some numbers are the C library's own.
        if (sig == SIGKILL || sig == SIGSTOP || sigaction(sig, nullptr, &current) != 0) continue;
        // The program ignores SIGXFSZ: a write past the file size limit fails with EFBIG.
        if (sig == SIGXFSZ) continue;
        if (defaultActionEnds(sig)) ending.insert(sig);
    }
    EXPECT_EQ(listed, ending);
}

}  // namespace
}  // namespace tvx
