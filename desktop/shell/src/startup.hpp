#pragma once
// What start-up can end with: `DesktopError`, its printed form and the exit
// codes, and the thread with an 8 MiB stack on which the context is built.
#include "corvane/session/error.hpp"
#include "platform/app.hpp"

#include <cstdio>
#include <functional>
#include <string>
#include <variant>

namespace corvane::shell {

struct DesktopError {
    // Session: the HTTP client could not be built. Shell: the window shell
    // could not build the application.
    std::variant<session::SessionError, platform::ShellError> error;

    static DesktopError session(session::SessionError e) { return {std::move(e)}; }
    static DesktopError shell(platform::ShellError e) { return {std::move(e)}; }
};

// "Session(Network(...))"; with pretty, the same over several indented lines.
std::string debug_desktop_error(const DesktopError& error, bool pretty = false);

// Writes "Error: " + the debug form + a line end and answers exit code 1.
int report_failure(const DesktopError& error, std::FILE* out);

inline constexpr std::size_t kContextStackBytes = 8u * 1024u * 1024u;
inline constexpr int kContextFailedExitCode = 101;

// Runs the job on a new thread with an 8 MiB stack and waits for it. When
// the thread cannot be created the process stops with "unable to create
// thread with 8MiB stack"; when the job fails fatally (it answers false, or
// an exception leaves it) one line goes to the standard error stream and the
// process ends with exit code 101.
void run_on_context_thread(const std::function<bool()>& job);

}  // namespace corvane::shell
