#pragma once
// The code of --serve in a child process on 127.0.0.1 and a port the system picks, over a
// state folder of the benchmark's own, for the benchmarks that measure it from outside.
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "live/serve.h"
#include "shell/program.h"
#include "shell/recovery.h"

namespace tvx::bench {

struct ServeChild {
    pid_t pid = -1;
    unsigned port = 0;
};

inline ServeChild startServeChild(const std::string& folder, const ServerLimits& limits = {}) {
    int out[2];
    if (::pipe(out) != 0) std::exit(1);
    std::fflush(stdout);  // or the child prints it again
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ServeOptions options;
        options.folder = folder;
        options.listen = "127.0.0.1:0";
        options.limits = limits;
        std::_Exit(runServe(options, replayProgram(programActions())));
    }
    ::close(out[1]);
    std::string line;  // the address it prints first
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    if (line.rfind(':') == std::string::npos) {
        std::fprintf(stderr, "the server did not start: '%s'\n", line.c_str());
        std::exit(1);
    }
    return {pid, static_cast<unsigned>(std::stoul(line.substr(line.rfind(':') + 1)))};
}

}  // namespace tvx::bench
