#pragma once
#include <optional>
#include <string>

#include "live/http_server.h"
#include "live/session_source.h"

namespace tvx {

struct ServeOptions {
    std::string folder;  // the state folder
    std::optional<std::string> listen;  // ADDRESS[:PORT] of --listen
    ServerLimits limits;
};

// torvanex --serve: follows the journals of the state folder and serves the live page until
// SIGINT or SIGTERM. Prints the page's address as its first line on standard output (and a
// QR code of it when that is a terminal). The exit status: 0 after a signal, 1 when it cannot
// start (an address that cannot be bound, a folder that cannot be followed), said in one line
// on standard error.
int runServe(const ServeOptions& options, const SessionSource::Replay& replay);

}  // namespace tvx
