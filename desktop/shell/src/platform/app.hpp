#pragma once
// The window shell's interfaces: the application built from a builder and a
// context, its windows, and the facilities it offers to the program's code
// (shared state, the asynchronous run time, paths, the system opener, the
// file manager, exit and restart). The GTK back end implements them in
// platform/gtk; tests implement them with fakes.
#include "corvane/result.hpp"
#include "corvane/runtime.hpp"
#include "context/context.hpp"
#include "platform/ipc.hpp"
#include "platform/registry.hpp"
#include "platform/window_state.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::shell::platform {

// The window shell's own error.
struct ShellError {
    enum class Kind {
        Display,  // no display to open windows on
        Config,   // the context or a facility's configuration is not usable
        Window,   // a window could not be built
        Setup,    // the setup step failed
        Path,     // a folder could not be resolved
        Io,       // a file or process operation failed
    };
    Kind kind = Kind::Io;
    std::string message;
};

std::string_view shell_error_kind_name(ShellError::Kind kind);
// "Window(\"a window labelled `main` already exists\")"
std::string debug_shell_error(const ShellError& error);

// A download of a window's web view, as its download hook sees it.
struct DownloadEvent {
    enum class Kind { Requested, Finished };
    Kind kind = Kind::Finished;
    std::string url;
    // Requested: the destination the web view proposes, if any; the hook
    // sets it to where the file is to be saved (a new file it created there).
    // Finished: the saved file's path, when one was reported.
    std::optional<std::filesystem::path> path;
    // Requested: the file name the server or the page suggested ("" if none).
    std::string suggested_name;
    bool success = false;
};

class App;

struct WindowHooks {
    // Answers whether a requested download may go on, and may set its
    // destination (event.path); called on the event-loop thread.
    std::function<bool(App&, DownloadEvent&)> on_download;
    // Called with the URL a page wants to open in a new window and the URL of
    // the page that asks; the window shell always denies the new window itself.
    std::function<void(App&, std::string_view url, std::string_view page)> on_new_window;
};

class Window {
public:
    virtual ~Window() = default;
    virtual const std::string& label() const = 0;
    // These may be called from any thread; the work happens on the
    // event-loop thread.
    virtual void show() = 0;
    virtual void set_focus() = 0;
    virtual void close() = 0;
    // Evaluates script in the window's page; does not wait for it. Fails
    // when the window is gone.
    virtual Result<void, ShellError> eval(std::string script) = 0;
};

// The "updater" facility's configuration, from the context's plugin section
// {"pubkey": text, "windows": {"installMode": text}}.
struct UpdaterConfig {
    std::string pubkey;
    std::string install_mode;
    nlohmann::json raw;
};

using InvokeHandler = std::function<bool(App&, std::shared_ptr<Invocation>)>;
using SetupStep = std::function<Result<void, ShellError>(App&)>;

class App {
public:
    virtual ~App() = default;

    virtual StateRegistry& state() = 0;
    virtual Runtime& runtime() = 0;
    // The compiled-in application context.
    virtual const Context& context() const = 0;
    // Present when the "updater" facility is registered.
    virtual const UpdaterConfig* updater() const = 0;

    // The host under which the application's own pages are served.
    virtual std::string_view app_host() const = 0;
    // The scheme of the application's own pages; with app_host their origin.
    virtual std::string_view app_scheme() const { return "corvane"; }

    virtual std::shared_ptr<Window> get_window(std::string_view label) = 0;
    // Builds a window; on the event-loop thread only (from another thread it
    // fails at once: post the work with run_on_main_thread). Its page is
    // config.url among the application's own pages ("index.html",
    // "updater?mode=offer"). Fails when a window with the label exists.
    virtual Result<std::shared_ptr<Window>, ShellError> build_window(const WindowConfiguration& config,
                                                                     WindowHooks hooks = {}) = 0;

    // Ends the event loop; the process then exits with the code.
    virtual void exit(int code) = 0;
    // Ends the event loop and starts the program again from the file it was
    // started from (which an installer may have replaced meanwhile). Fails,
    // leaving the loop running, when that file cannot be run.
    virtual Result<void, ShellError> restart() = 0;

    // The application data folder: the user's configuration folder joined
    // with the application identifier.
    virtual Result<std::filesystem::path, ShellError> app_data_dir() const = 0;
    // Opens a URL with the user's default program for its scheme.
    virtual Result<void, std::string> open_url(const std::string& url) = 0;
    // Shows the file selected in the file manager.
    virtual Result<void, std::string> show_in_folder(const std::filesystem::path& file) = 0;
    // The folder that downloads are saved in: the user's download folder.
    virtual Result<std::filesystem::path, std::string> download_dir() const { return fail(std::string("no download folder")); }

    // Runs the function on the event-loop thread (later, in order).
    virtual void run_on_main_thread(std::function<void()> work) = 0;
};

// The facilities a builder can register.
struct UpdaterFacility {};
struct ProcessFacility {};
struct WindowStateFacility {
    std::string file_name = ".window-state.json";
    unsigned flags = kStateAll;
};

// Collects what the application is built from; the back end builds it.
class Builder {
public:
    Builder();

    Builder& plugin(UpdaterFacility facility);
    Builder& plugin(ProcessFacility facility);
    Builder& plugin(WindowStateFacility facility);

    template <class T>
    Builder& manage(std::shared_ptr<T> value) {
        state_->manage<T>(std::move(value));
        return *this;
    }
    template <class T, class... Args>
    Builder& manage_value(Args&&... args) {
        state_->manage_value<T>(std::forward<Args>(args)...);
        return *this;
    }

    Builder& invoke_handler(InvokeHandler handler);
    Builder& setup(SetupStep step);

    Runtime& runtime() { return *runtime_; }
    StateRegistry& state() { return *state_; }

    bool has_updater() const { return updater_; }
    bool has_process() const { return process_; }
    const std::optional<WindowStateFacility>& window_state() const { return window_state_; }
    const InvokeHandler& handler() const { return handler_; }
    const SetupStep& setup_step() const { return setup_; }
    std::shared_ptr<Runtime> shared_runtime() const { return runtime_; }
    std::shared_ptr<StateRegistry> shared_state() const { return state_; }

private:
    std::shared_ptr<Runtime> runtime_;
    std::shared_ptr<StateRegistry> state_;
    bool updater_ = false;
    bool process_ = false;
    std::optional<WindowStateFacility> window_state_;
    InvokeHandler handler_;
    SetupStep setup_;
};

// Reads the "updater" plugin section.
Result<UpdaterConfig, ShellError> read_updater_config(const nlohmann::json& plugins);

// The application data folder from the environment: $XDG_CONFIG_HOME (when
// absolute) or $HOME/.config, joined with the identifier.
Result<std::filesystem::path, ShellError> resolve_app_data_dir(std::string_view identifier,
                                                               const char* xdg_config_home, const char* home);

// An application that has been built and can run its event loop.
class RunnableApp {
public:
    virtual ~RunnableApp() = default;
    // Runs the setup step and the event loop on this thread; when the loop
    // ends, writes the window state and ends the process.
    [[noreturn]] virtual void run() = 0;
};

// The back end's builder: implemented by the GTK back end.
// Windows whose configuration is marked `create` are built by the window
// shell itself before the setup step runs.
Result<std::unique_ptr<RunnableApp>, ShellError> build_application(Builder builder, Context context);

}  // namespace corvane::shell::platform
