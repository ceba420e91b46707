/*
 * Holds the parts of the window shell that need no GTK: the builder, which merely records what the
 * back end later reads, the validation of the updater section, and the choice of the data folder.
 * Failures come back as a ShellError of kind Config or Path.
 */
#include "platform/app.hpp"

#include <pwd.h>
#include <unistd.h>

namespace corvane::shell::platform {

std::string_view shell_error_kind_name(ShellError::Kind kind) {
    switch (kind) {
    case ShellError::Kind::Display: return "Display";
    case ShellError::Kind::Config: return "Config";
    case ShellError::Kind::Window: return "Window";
    case ShellError::Kind::Setup: return "Setup";
    case ShellError::Kind::Path: return "Path";
    case ShellError::Kind::Io: return "Io";
    }
    return "Io";
}

// The JSON dump supplies the quotes and escapes, so a message a"b of kind Io prints as Io("a\"b").
std::string debug_shell_error(const ShellError& error) {
    return std::string(shell_error_kind_name(error.kind)) + "(" + nlohmann::json(error.message).dump() + ")";
}

// Both objects exist from the start, so values can be managed and the run time used before
// anything is built; the back end then shares them.
Builder::Builder() : runtime_(std::make_shared<Runtime>()), state_(std::make_shared<StateRegistry>()) {}

Builder& Builder::plugin(UpdaterFacility) {
    updater_ = true;
    return *this;
}
Builder& Builder::plugin(ProcessFacility) {
    process_ = true;
    return *this;
}
Builder& Builder::plugin(WindowStateFacility facility) {
    window_state_ = std::move(facility);
    return *this;
}
Builder& Builder::invoke_handler(InvokeHandler handler) {
    handler_ = std::move(handler);
    return *this;
}
Builder& Builder::setup(SetupStep step) {
    setup_ = std::move(step);
    return *this;
}

Result<UpdaterConfig, ShellError> read_updater_config(const nlohmann::json& plugins) {
    auto bad = [](std::string what) { return fail(ShellError{ShellError::Kind::Config, std::move(what)}); };
    if (!plugins.is_object()) return bad("the plugin configuration is not an object");
    auto it = plugins.find("updater");
    if (it == plugins.end() || !it->is_object()) return bad("the updater facility has no configuration");
    UpdaterConfig config;
    // Keeps the whole section, including members this function doesn't check.
    config.raw = *it;
    auto key = it->find("pubkey");
    if (key == it->end() || !key->is_string() || key->get_ref<const std::string&>().empty()) {
        return bad("the updater configuration has no public key");
    }
    config.pubkey = key->get<std::string>();
    auto windows = it->find("windows");
    if (windows != it->end()) {
        if (!windows->is_object()) return bad("the updater's windows section is not an object");
        auto mode = windows->find("installMode");
        if (mode != windows->end()) {
            if (!mode->is_string()) return bad("the updater's install mode is not a text");
            config.install_mode = mode->get<std::string>();
        }
    }
    // A missing windows section, a missing mode and an empty mode all end here as "passive". The
    // comparison below is case-sensitive, so "Quiet" is an error.
    if (config.install_mode.empty()) config.install_mode = "passive";
    if (config.install_mode != "passive" && config.install_mode != "basicUi" && config.install_mode != "quiet") {
        return bad("unknown install mode `" + config.install_mode + "`");
    }
    return config;
}

Result<std::filesystem::path, ShellError> resolve_app_data_dir(std::string_view identifier,
                                                               const char* xdg_config_home, const char* home) {
    std::filesystem::path base;
    // A relative XDG_CONFIG_HOME counts as unset: with "cfg" and HOME "/home/u", the identifier
    // "app" gives /home/u/.config/app.
    if (xdg_config_home && *xdg_config_home && xdg_config_home[0] == '/') {
        base = xdg_config_home;
    } else if (home && *home) {
        base = std::filesystem::path(home) / ".config";
    } else {
        return fail(ShellError{ShellError::Kind::Path, "no configuration folder: neither XDG_CONFIG_HOME nor HOME is set"});
    }
    // The identifier must be relative, since joining an absolute path would discard the base.
    // Nothing is created on disk here.
    return base / std::string(identifier);
}

}  // namespace corvane::shell::platform
