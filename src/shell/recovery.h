#pragma once
#include <memory>

#include "core/clock_frame.h"
#include "replay/replay_driver.h"
#include "shell/main_menu.h"
#include "store/journal_store.h"

namespace tvx {

// A journal played through the program's menu loop with `actions`, from the state the
// program's start-up leaves (see ReplayDriver); its status() says why when it cannot be.
std::unique_ptr<ReplayDriver> replayJournal(const ParsedJournal& journal,
                                            const MenuActions& actions);
// The program as a replay plays it, for the live views.
ReplayProgram replayProgram(const MenuActions& actions);

// The program from start-up to the confirmed quit, as runMainMenu, with every session
// journaled in `folder`. A folder that cannot be used is said in one line above the units
// question and the program works without a journal. Journals that cannot be read are set
// aside (renamed, untouched), said in one line. The newest session a lost run left
// unfinished is replayed and offered back before the units question: Y takes it up as it
// stood (the clock carries on in its frame through `frame`, also on a later day) and goes to
// the main menu; N marks it closed and starts afresh. Esc on the notice of a terminal too small
// (QuitAtTerminal) also ends it: unfinished where the format entered last holds laps.
void runJournaledProgram(Context& ctx, const MenuActions& actions, const StateFolder& folder,
                         ClockFrame* frame);

}  // namespace tvx
