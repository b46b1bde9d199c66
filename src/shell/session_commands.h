#pragma once
#include <string>

#include "shell/command_line.h"
#include "store/journal_store.h"

namespace tvx {

// The command-line actions on the kept sessions: no terminal is needed and nothing else starts.
bool isSessionCommand(CommandAction action);

// The exit status of a report or CSV written from a damaged journal: the part before the
// damage is written, and that it is only a part is said on standard error.
constexpr int kPartialExitStatus = 3;

// --sessions, --report SESSION FILE, --csv SESSION FILE on the sessions kept in `folder`: the
// text to print, its stream and the exit status (0 done, 1 a failure said in one line on
// standard error, 2 a SESSION that is no session identifier, 3 written from a damaged journal).
// They only read: nothing in the state folder is made, moved or written. FILE "-" is standard
// output; a pipe, terminal or device is written directly; a closed pipe is status 1 without a word.
// A session command's failure: its text on standard error, with the usage status for an
// identifier that is none and 1 for any other.
CommandLine commandFailure(const Error& error);

CommandLine runSessionCommand(const CommandLine& command, const StateFolder& folder);

// The listing of --sessions, newest first: identifier, format, start, length so far, laps per
// kart, and a mark for a session that is unfinished, in use or unreadable.
CommandLine listSessions(const StateFolder& folder);
// The session's report as key 8 writes it at the session's end, written to `file` through
// the save step's atomic write.
CommandLine reportSession(const StateFolder& folder, const std::string& id,
                          const std::string& file);
// The session's laps as CSV, through the same write.
CommandLine exportSessionCsv(const StateFolder& folder, const std::string& id,
                             const std::string& file);

}  // namespace tvx
