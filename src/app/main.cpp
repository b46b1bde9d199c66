#include <cstdio>

#include "app/program.h"
#include "core/console.h"
#include "core/curses_terminal.h"
#include "shell/session_state.h"

int main() {
    std::string problem;
    std::unique_ptr<tvx::CursesTerminal> terminal = tvx::CursesTerminal::open(problem);
    if (!terminal) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 2;
    }
    tvx::Console console(*terminal);
    tvx::SessionState state;
    tvx::Context ctx{state, console};
    tvx::runMainMenu(ctx, tvx::programActions());
    return 0;
}
