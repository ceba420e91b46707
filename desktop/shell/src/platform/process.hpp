#pragma once
// Starting other programs: every child starts with the default signal
// dispositions and an empty signal mask, and holds none of this process's
// descriptors beyond the standard three (which a detached child gets from
// /dev/null, so that it keeps no pipe of ours open).
#include "corvane/result.hpp"

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace corvane::shell::platform {

struct SpawnOptions {
    // A session of its own, and /dev/null as standard input, output and
    // error: the child outlives this process and is nobody's terminal job.
    bool detached = false;
};

// Starts `program` with `args` (argv[0] is the program's path) and this
// process's environment. The error is the system's text.
Result<pid_t, std::string> spawn_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                                         SpawnOptions options = {});

// How a child ended: its exit status, or 128 + the signal that ended it.
struct ProcessEnd {
    int status = 0;
    bool signalled = false;
};

// Waits for a child started by spawn_program (blocking the calling thread).
Result<ProcessEnd, std::string> wait_for_program(pid_t pid);

}  // namespace corvane::shell::platform
