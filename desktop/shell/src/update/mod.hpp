#pragma once
// The self-update at run time: the shared `Updates` object, the update
// window, the release check and its background loop, the update half of the
// setup step and the bodies of the ten update commands.
//
// The nine synchronous bodies run on the event-loop thread, but the five that
// may write "updates.json" (update_install, update_later, update_skip,
// update_next_launch, update_healthy) on the blocking pool. Each takes what
// it needs in this order: the application handle (call.app()), then the
// shared `Updates` (call.state<Updates>("updates")), then its arguments
// (`language` text for update_details, `busy` boolean for update_activity),
// answering the first failure's CallError as it is. update_check runs inside
// its own task on the run time's workers.
#include "corvane/result.hpp"
#include "corvane/runtime.hpp"
#include "corvane/update/state.hpp"
#include "corvane/update/verify.hpp"
#include "platform/app.hpp"
#include "platform/ipc.hpp"
#include "update/facility.hpp"
#include "update/rollback.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::shell::update {

namespace cu = corvane::update;

// Whole seconds since 1970-01-01 UTC from the system clock.
std::int64_t now_unix_seconds();

// The installation as it goes.
struct UpdateProgress {
    std::string state = "idle";  // "idle", "downloading", "waiting", "installing", "failed"
    std::uint64_t downloaded = 0;
    std::optional<std::uint64_t> total;
    std::optional<std::string> error;  // "download_failed", "busy", "internal", "install_failed"

    bool operator==(const UpdateProgress&) const = default;
};

// {"state", "downloaded", "total", "error"} in this order.
nlohmann::ordered_json write_progress_json(const UpdateProgress& progress);

// A release that may be installed: the accepted record and the facility's
// handle of the same release. Moved, never copied.
struct Offer {
    cu::Verified release;
    Release handle;

    Offer(cu::Verified release, Release handle) : release(std::move(release)), handle(std::move(handle)) {}
    Offer(Offer&&) = default;
    Offer& operator=(Offer&&) = default;
    Offer(const Offer&) = delete;
    Offer& operator=(const Offer&) = delete;
};

// Waits without holding a worker thread.
using Sleeper = std::function<asio::awaitable<void>(std::chrono::milliseconds)>;
// Sleeps on a timer of the awaiting task's executor.
asio::awaitable<void> timer_sleep(std::chrono::milliseconds duration);

// What the self-update runs on besides the window shell; tests replace it.
struct UpdateEnv {
    std::function<std::int64_t()> clock = now_unix_seconds;
    // Builds the updater facility for one check (build_http_updater).
    UpdaterFactory make_updater;
    Sleeper sleep = timer_sleep;
    // GET of the roll-back kit's address (fetch_rollback_kit).
    KitFetcher fetch_kit;
    // Starts the kept installer of a roll-back (start_detached_process).
    ProcessStarter start_process;
    // The background loop's timing.
    std::chrono::milliseconds first_check = std::chrono::seconds(20);
    std::chrono::milliseconds check_interval = std::chrono::seconds(21600);
};

// The environment of the running program: the HTTP facility, timers, the
// roll-back client and detached processes.
UpdateEnv default_update_env();

// The shared state of the self-update. Each field after `clock` has a mutex
// of its own, held only for a copy or a small change; only update_details
// holds several, in the order offer, installed, returned_from, progress;
// `state` and `offer` are never held together.
class Updates {
public:
    Updates(std::vector<cu::TrustedKey> metadata_keys, std::vector<cu::TrustedKey> envelope_keys, cu::StateFile state,
            std::optional<cu::Verified> installed, std::optional<std::string> returned_from, UpdateEnv env = {});

    const std::vector<cu::TrustedKey> metadata_keys;
    const std::vector<cu::TrustedKey> envelope_keys;
    const std::function<std::int64_t()> clock;
    const UpdateEnv env;

    template <class F>
    auto with_state(F&& f) {
        std::lock_guard lock(state_mutex_);
        return f(state_);
    }
    template <class F>
    auto with_offer(F&& f) {
        std::lock_guard lock(offer_mutex_);
        return f(offer_);
    }
    template <class F>
    auto with_progress(F&& f) {
        std::lock_guard lock(progress_mutex_);
        return f(progress_);
    }
    template <class F>
    auto with_installed(F&& f) {
        std::lock_guard lock(installed_mutex_);
        return f(installed_);
    }
    template <class F>
    auto with_returned_from(F&& f) {
        std::lock_guard lock(returned_from_mutex_);
        return f(returned_from_);
    }
    bool busy() {
        std::lock_guard lock(busy_mutex_);
        return busy_;
    }
    void set_busy(bool busy) {
        std::lock_guard lock(busy_mutex_);
        busy_ = busy;
    }

    // Copies for tests and diagnostics.
    cu::Stored stored() {
        return with_state([](cu::StateFile& s) { return s.stored; });
    }
    UpdateProgress progress() {
        return with_progress([](UpdateProgress& p) { return p; });
    }
    std::optional<std::string> offered_version() {
        return with_offer([](std::optional<Offer>& o) { return o ? std::optional(o->release.version) : std::nullopt; });
    }

    // The update_details answer: the four fields under their locks, in order.
    nlohmann::ordered_json details(std::string_view current, std::string_view language);

private:
    std::mutex state_mutex_;
    cu::StateFile state_;
    std::mutex offer_mutex_;
    std::optional<Offer> offer_;
    std::mutex progress_mutex_;
    UpdateProgress progress_;
    std::mutex installed_mutex_;
    std::optional<cu::Verified> installed_;
    std::mutex returned_from_mutex_;
    std::optional<std::string> returned_from_;
    std::mutex busy_mutex_;
    bool busy_ = false;
};

// The running version as Semantic Versioning text ("0.28.1").
std::string running_version(const platform::App& app);

// ---------------------------------------------------------------- window

inline constexpr std::string_view kUpdaterLabel = "updater";

// Shows and focuses the window labelled "updater", or builds it with the
// page "updater?mode=<mode>" ("offer", "whats-new", "returned"); from any
// thread, the work happens later on the event-loop thread.
void open_update_window(platform::App& app, std::string_view mode);
// Asks the window labelled "updater" to close, when there is one.
void close_update_window(platform::App& app);

// ---------------------------------------------------------------- check

enum class CheckOutcome { Offered, UpToDate, NotSignedIn, Rejected, Postponed };
std::string_view check_outcome_text(CheckOutcome outcome);

// Whether a release's version differs from the running one in any of its
// five parts (major, minor, patch, pre-release, build metadata).
bool version_differs(const cu::Version& running, const cu::Version& release);

// "<server>/api/v1/desktop/updates?target={{target}}-{{arch}}&current_version=
// {{current_version}}&channel=stable&install_id=<id>"
std::string release_endpoint(std::string_view server, std::string_view install_id);

// One check against the stored server: an outcome, or a command code.
asio::awaitable<Result<CheckOutcome, std::string>> check_for_update(platform::App& app, bool user_asked);
// The background loop: first check after env.first_check, then every
// env.check_interval, for as long as the process runs.
asio::awaitable<void> run_update_checks(platform::App& app, std::shared_ptr<Updates> updates);

// ---------------------------------------------------------------- install

// Takes the Offer, notes the installation and starts install_update. While
// an installation runs (progress "downloading", "waiting" or "installing")
// it leaves any Offer in place and starts nothing.
void start_install(platform::App& app, const std::shared_ptr<Updates>& updates);
asio::awaitable<void> install_update(platform::App& app, std::shared_ptr<Updates> updates, Offer offer);
// Waits until the page reports no pending change (a look every 0.5 s);
// false when it is still busy after 120 s.
asio::awaitable<bool> wait_for_idle(Updates& updates);
// Lets the main window save its path and drafts (then a 0.3 s pause).
asio::awaitable<void> run_before_update_hook(platform::App& app, Updates& updates);
// Keeps a verified installer of the running version in the roll-back folder.
asio::awaitable<void> keep_rollback_installer(platform::App& app, Updates& updates);

// ---------------------------------------------------------------- setup

// After the main window exists: load "updates.json" from the application
// data folder, settle a pending trial, register `Updates`, open the update
// window when there is something to report and start the background checks.
// Any failure raises "updates are off" and registers nothing.
void setup_updates(platform::App& app);
void setup_updates(platform::App& app, UpdateEnv env);

// ---------------------------------------------------------------- commands

platform::Answer update_details(platform::Invocation& call);
platform::Answer update_progress(platform::Invocation& call);
platform::Answer update_install(platform::Invocation& call);
platform::Answer update_later(platform::Invocation& call);
platform::Answer update_skip(platform::Invocation& call);
platform::Answer update_next_launch(platform::Invocation& call);
platform::Answer update_dismiss(platform::Invocation& call);
platform::Answer update_activity(platform::Invocation& call);
platform::Answer update_healthy(platform::Invocation& call);

asio::awaitable<platform::Answer> update_check(platform::Invocation& call);

}  // namespace corvane::shell::update
