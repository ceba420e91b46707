#include "setup.hpp"

#include "downloads/mod.hpp"
#include "links.hpp"
#include "update/mod.hpp"

namespace corvane::shell {

Result<void, platform::ShellError> setup_app(platform::App& app) {
    for (const WindowConfiguration& config : app.context().windows) {
        if (config.label != "main") continue;
        platform::WindowHooks hooks;
        hooks.on_download = record_download;
        hooks.on_new_window = handle_new_window;
        auto window = app.build_window(config, std::move(hooks));
        if (!window) return fail(std::move(window).error());
        break;
    }
    update::setup_updates(app);
    return {};
}

}  // namespace corvane::shell
