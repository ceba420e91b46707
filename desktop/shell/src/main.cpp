// The program's entry: assembles the application in a fixed order and runs
// the window event loop, which does not return.
#include "commands.hpp"
#include "context/context.hpp"
#include "downloads/mod.hpp"
#include "platform/app.hpp"
#include "session_commands.hpp"
#include "setup.hpp"
#include "startup.hpp"

#include <cstdio>
#include <optional>

namespace corvane::shell {

namespace {

// Body of the context thread: the generated context, or a fatal failure
// (which the thread reports in its one line).
bool context_thread_main(std::optional<Context>& out) {
    auto context = build_context();
    if (!context) return false;
    out = std::move(*context);
    return true;
}

}  // namespace

// Returns only when start-up fails; the event loop ends the process itself.
Result<void, DesktopError> main() {
    platform::Builder builder;

    builder.plugin(platform::UpdaterFacility{})
        .plugin(platform::ProcessFacility{})
        .plugin(platform::WindowStateFacility{".window-state.json", platform::kStateAll});

    auto session = session_commands::build_session(builder);
    if (!session) return fail(DesktopError::session(std::move(session).error()));

    builder.manage_value<Downloads>();

    builder.invoke_handler(invoke_handler).setup(setup_app);

    std::optional<Context> context;
    run_on_context_thread([&context] { return context_thread_main(context); });

    auto app = platform::build_application(std::move(builder), std::move(*context));
    if (!app) return fail(DesktopError::shell(std::move(app).error()));

    (*app)->run();
    return {};  // not reached: run() ends the process
}

}  // namespace corvane::shell

// The process entry. The command line is not read.
int main(int, char**) {
    auto started = corvane::shell::main();
    if (!started) return corvane::shell::report_failure(started.error(), stderr);
    return 0;
}
