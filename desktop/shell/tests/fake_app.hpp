/*
 * Stands in for the platform so that shell code can run in a test and be looked at afterwards.
 * FakeApp keeps what it is handed in public fields, and other public fields switch chosen calls to
 * failure. TestCall builds an Invocation around a PromiseResponder and a FakeChannels; the
 * command's answer fulfils the responder's promise, and TestCall::answer waits on its future.
 * Links, shown files, channels and their messages are recorded under a mutex.
 */
#pragma once
// An application without a display for the tests: it records what the shell
// asks of the system (links opened, files shown, windows built) and answers
// calls through promises.
#include "platform/app.hpp"
#include "platform/ipc.hpp"

#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace corvane::shell::testing {

class FakeWindow : public platform::Window {
public:
    explicit FakeWindow(std::string label) : label_(std::move(label)) {}
    const std::string& label() const override { return label_; }
    void show() override {}
    void set_focus() override {}
    void close() override {}
    Result<void, platform::ShellError> eval(std::string script) override {
        // No script is run: the text is kept in order of arrival and the call succeeds.
        scripts.push_back(std::move(script));
        return {};
    }
    std::vector<std::string> scripts;
    // Filled in by FakeApp::build_window after construction; a FakeWindow made directly has empty
    // hooks and a default configuration.
    platform::WindowHooks hooks;
    WindowConfiguration config;

private:
    std::string label_;
};

class FakeApp : public platform::App {
public:
    FakeApp() : runtime_(2, 1) {}

    platform::StateRegistry& state() override { return registry; }
    Runtime& runtime() override { return runtime_; }
    const Context& context() const override { return context_; }
    // Null means that there is no updater configuration, so a test that needs one has to override
    // this.
    const platform::UpdaterConfig* updater() const override { return nullptr; }
    std::string_view app_host() const override { return "localhost"; }
    std::shared_ptr<platform::Window> get_window(std::string_view label) override {
        // The map's keys are std::string, so the view is copied for the lookup. An unknown label
        // gives null and adds no entry.
        auto it = windows.find(std::string(label));
        return it == windows.end() ? nullptr : it->second;
    }
    Result<std::shared_ptr<platform::Window>, platform::ShellError> build_window(
        const WindowConfiguration& config, platform::WindowHooks hooks) override {
        // Checked before anything is stored, so a failed build leaves the window map as it was.
        if (fail_windows) return fail(platform::ShellError{platform::ShellError::Kind::Window, "no window today"});
        auto window = std::make_shared<FakeWindow>(config.label);
        window->hooks = std::move(hooks);
        window->config = config;
        // A second window with the same label takes the place of the first in the map.
        windows[config.label] = window;
        return std::shared_ptr<platform::Window>(window);
    }
    void exit(int code) override { exit_code = code; }
    Result<void, platform::ShellError> restart() override { return {}; }
    Result<std::filesystem::path, platform::ShellError> app_data_dir() const override {
        return std::filesystem::path("/nonexistent/app.corvane.desktop");
    }
    Result<void, std::string> open_url(const std::string& url) override {
        std::lock_guard lock(mutex);
        // Recorded before open_error is looked at, so a test sees the attempt even when the call
        // fails. show_in_folder keeps the same order.
        opened.push_back(url);
        if (open_error) return fail(*open_error);
        return {};
    }
    Result<void, std::string> show_in_folder(const std::filesystem::path& file) override {
        std::lock_guard lock(mutex);
        shown.push_back(file);
        if (show_error) return fail(*show_error);
        return {};
    }
    Result<std::filesystem::path, std::string> download_dir() const override {
        if (!downloads_folder) return fail(std::string("no download folder"));
        return *downloads_folder;
    }
    // Runs the work at once on the calling thread, so it is finished when this returns.
    void run_on_main_thread(std::function<void()> work) override { work(); }

    Context& mutable_context() { return context_; }

    platform::StateRegistry registry;
    std::mutex mutex;
    std::vector<std::string> opened;
    std::vector<std::filesystem::path> shown;
    std::optional<std::string> open_error;
    std::optional<std::string> show_error;
    // Empty at first, which makes download_dir fail until a test sets a folder.
    std::optional<std::filesystem::path> downloads_folder;
    std::map<std::string, std::shared_ptr<FakeWindow>> windows;
    bool fail_windows = false;
    std::optional<int> exit_code;

private:
    Runtime runtime_;
    Context context_;
};

// Keeps the answer of one call and the thread that gave it.
class PromiseResponder : public platform::Responder {
public:
    // A promise gives out its future once and throws on a second request, so a TestCall's answer()
    // may be called only once.
    std::future<platform::Answer> future() { return promise_.get_future(); }
    std::thread::id thread() const { return thread_; }

protected:
    void deliver(platform::Answer answer) override {
        // Stored before set_value, which makes it visible to the thread that gets the future. Read
        // thread() only after the answer has arrived.
        thread_ = std::this_thread::get_id();
        promise_.set_value(std::move(answer));
    }

private:
    std::promise<platform::Answer> promise_;
    std::thread::id thread_;
};

class FakeChannel : public platform::Channel {
public:
    explicit FakeChannel(std::uint32_t id) : id_(id) {}
    std::uint32_t id() const override { return id_; }
    bool send(std::string json_text) override {
        std::lock_guard lock(mutex_);
        messages_.push_back(std::move(json_text));
        // The message is kept even when listening is false; the flag changes only the result that
        // the sender sees.
        return listening;
    }
    std::vector<std::string> messages() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    bool listening = true;

private:
    std::uint32_t id_;
    mutable std::mutex mutex_;
    std::vector<std::string> messages_;
};

class FakeChannels : public platform::ChannelFactory {
public:
    std::shared_ptr<platform::Channel> channel(std::uint32_t id) override {
        std::lock_guard lock(mutex_);
        // An id seen before still gets a new channel. made_ shares ownership, so messages can be
        // read after the command has let go of its channel.
        auto channel = std::make_shared<FakeChannel>(id);
        made_.push_back(channel);
        return channel;
    }
    std::vector<std::shared_ptr<FakeChannel>> made() const {
        std::lock_guard lock(mutex_);
        return made_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<FakeChannel>> made_;
};

// A call of a command with arguments from a page of the given window.
struct TestCall {
    // Declared before invocation because members are initialised in this order, and the invocation
    // is built from responder and channels.
    std::shared_ptr<PromiseResponder> responder = std::make_shared<PromiseResponder>();
    std::shared_ptr<FakeChannels> channels = std::make_shared<FakeChannels>();
    std::shared_ptr<platform::Invocation> invocation;

    TestCall(platform::App& app, std::string command, nlohmann::json args, std::string label = "main")
        : invocation(std::make_shared<platform::Invocation>(app, std::move(command), std::move(args), std::move(label),
                                                            responder, channels)) {}

    // Waits for the answer (bounded, so a missing answer fails the test).
    platform::Answer answer() {
        auto f = responder->future();
        if (f.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            return platform::Answer::text("<no answer>");
        }
        return f.get();
    }
};

}  // namespace corvane::shell::testing
