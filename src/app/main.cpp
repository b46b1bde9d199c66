#include "app/program.h"
#include "core/console.h"
#include "core/curses_terminal.h"
#include "shell/session_state.h"

int main() {
    tvx::CursesTerminal terminal;
    tvx::Console console(terminal);
    tvx::SessionState state;
    tvx::Context ctx{state, console};
    tvx::runMainMenu(ctx, tvx::programActions());
    return 0;
}
