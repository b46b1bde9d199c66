#pragma once
#include <functional>
#include <optional>
#include <string>

#include "core/terminal.h"
#include "shell/command_line.h"
#include "store/journal_store.h"

namespace tvx {

// --follow [SESSION]: the operator's screen, read-only, on `host`, replayed from the journal
// as it grows. Without SESSION it follows the session being timed now, waiting for one while
// there is none; a journal that ends in "next" is followed on into the next session's, and
// one that ends otherwise leads back to waiting. Returns once q is pressed. Nothing is
// written to the state folder. `host` must wake when the folder watch given to `wakeOn` does.
// Why --follow SESSION cannot start, before the terminal is touched (a SESSION that is no
// session identifier, or that is not kept, or no state folder): the line to print (with its
// line end) on standard error and the exit status, or nothing.
std::optional<CommandLine> followRefusal(const StateFolder& folder,
                                         const std::optional<std::string>& session);

int runFollow(Terminal& host, const std::function<void(int fd)>& wakeOn, const StateFolder& folder,
              const std::optional<std::string>& session);

}  // namespace tvx
