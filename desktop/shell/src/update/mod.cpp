// The shared update state, the update window, the release check with its
// background loop, and the update half of the setup step.
#include "update/mod.hpp"

#include "corvane/log.hpp"
#include "corvane/session/session.hpp"
#include "corvane/update/build_keys.hpp"
#include "corvane/url.hpp"
#include "error_record.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>

#include <chrono>

namespace corvane::shell::update {

namespace {

// Log target for this file's checks and update window; the line that turns updates off uses a
// broader one.
constexpr const char* kTarget = "corvane_desktop::update";

// Builds the page's view of a verified release. Each key is present in every object, with null for
// an unset value, so a reader can tell "no size" from a size of 0. The notes are picked for the
// language first, which is why the same release can give different sections per call.
nlohmann::ordered_json release_details(const cu::Verified& release, std::string_view language) {
    cu::Sections notes = cu::notes_for_language(release, language);
    nlohmann::ordered_json out;
    out["version"] = release.version;
    out["channel"] = release.channel;
    // The explicit JSON wrapper gives both branches of the conditional one type; nullptr then
    // becomes a JSON null.
    out["released_at"] = release.released_at ? nlohmann::ordered_json(*release.released_at) : nullptr;
    out["mandatory"] = release.mandatory;
    out["rollback"] = release.rollback;
    out["size"] = release.size ? nlohmann::ordered_json(*release.size) : nullptr;
    nlohmann::ordered_json sections;
    sections["new"] = notes.new_;
    sections["fixed"] = notes.fixed;
    sections["security"] = notes.security;
    out["notes"] = std::move(sections);
    return out;
}

}  // namespace

std::int64_t now_unix_seconds() {
    using namespace std::chrono;
    // The cast drops the fraction: 1.9 s after the epoch gives 1. This is wall-clock time, so it
    // jumps when the system time is changed.
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

// "total" stays null until a received piece brings an announced size, and "error" is null unless a
// step failed.
nlohmann::ordered_json write_progress_json(const UpdateProgress& progress) {
    nlohmann::ordered_json out;
    out["state"] = progress.state;
    out["downloaded"] = progress.downloaded;
    out["total"] = progress.total ? nlohmann::ordered_json(*progress.total) : nullptr;
    out["error"] = progress.error ? nlohmann::ordered_json(*progress.error) : nullptr;
    return out;
}

// Suspends the coroutine without holding a thread. The timer lives in the coroutine frame, so it
// outlasts the wait; a wait that ends with an error is thrown from here.
asio::awaitable<void> timer_sleep(std::chrono::milliseconds duration) {
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    co_await timer.async_wait(asio::use_awaitable);
}

// Leaves clock and sleep unset; completed() fills those two when Updates is constructed.
UpdateEnv default_update_env() {
    UpdateEnv env;
    // The lambda is needed because build_http_updater takes a second, defaulted parameter, which a
    // std::function of one argument cannot supply.
    env.make_updater = [](UpdaterSettings settings) { return build_http_updater(std::move(settings)); };
    env.fetch_kit = [](std::string address) { return fetch_rollback_kit(std::move(address)); };
    env.start_process = start_detached_process;
    return env;
}

namespace {
// Fills only the empty members, so a caller may replace a single one, such as the clock, and keep
// the rest working.
UpdateEnv completed(UpdateEnv env) {
    UpdateEnv defaults = default_update_env();
    if (!env.clock) env.clock = now_unix_seconds;
    if (!env.make_updater) env.make_updater = std::move(defaults.make_updater);
    if (!env.sleep) env.sleep = timer_sleep;
    if (!env.fetch_kit) env.fetch_kit = std::move(defaults.fetch_kit);
    if (!env.start_process) env.start_process = std::move(defaults.start_process);
    return env;
}
}  // namespace

// Inside the initialisers the names mean the parameters, not the members. Members are initialised
// in the order the class declares them, so clock has to be declared ahead of env, whose
// initialiser moves the parameter away.
Updates::Updates(std::vector<cu::TrustedKey> metadata_keys, std::vector<cu::TrustedKey> envelope_keys,
                 cu::StateFile state, std::optional<cu::Verified> installed, std::optional<std::string> returned_from,
                 UpdateEnv env)
    : metadata_keys(std::move(metadata_keys)),
      envelope_keys(std::move(envelope_keys)),
      clock(env.clock ? env.clock : now_unix_seconds),
      env(completed(std::move(env))),
      state_(std::move(state)),
      installed_(std::move(installed)),
      returned_from_(std::move(returned_from)) {}

// All four locks are held together so that the page gets one consistent picture, for example no
// offer from before a download beside the progress from after its start. Offer comes before
// progress, as in start_install; taking them the other way round could deadlock.
nlohmann::ordered_json Updates::details(std::string_view current, std::string_view language) {
    nlohmann::ordered_json out;
    out["current"] = std::string(current);
    std::lock_guard offer_lock(offer_mutex_);
    std::lock_guard installed_lock(installed_mutex_);
    std::lock_guard returned_lock(returned_from_mutex_);
    std::lock_guard progress_lock(progress_mutex_);
    out["offer"] = offer_ ? release_details(offer_->release, language) : nullptr;
    out["installed"] = installed_ ? release_details(*installed_, language) : nullptr;
    out["returned_from"] = returned_from_ ? nlohmann::ordered_json(*returned_from_) : nullptr;
    out["progress"] = write_progress_json(progress_);
    return out;
}

std::string running_version(const platform::App& app) { return app.context().package.version; }

// ---------------------------------------------------------------- window

void open_update_window(platform::App& app, std::string_view mode) {
    // Looking for the window and building it happen in one piece of work on
    // the event-loop thread, where every window is built: two checks that
    // overlap show one window, and no worker waits for the loop.
    app.run_on_main_thread([&app, mode = std::string(mode)] {
        // An open window is only brought forward: it keeps the page it has, and mode plays no
        // part.
        if (auto window = app.get_window(kUpdaterLabel)) {
            window->show();
            window->set_focus();
            return;
        }
        WindowConfiguration config;
        config.label = std::string(kUpdaterLabel);
        config.create = false;
        config.url = "updater?mode=" + mode;
        config.title = "Brindlecast — обновление";
        config.width = 560;
        config.height = 460;
        config.min_width = 480;
        config.min_height = 360;
        auto built = app.build_window(config);
        if (!built) log::warn(kTarget, "the update window could not open", {{"error", built.error().message}});
    });
}

void close_update_window(platform::App& app) {
    if (auto window = app.get_window(kUpdaterLabel)) window->close();
}

// ---------------------------------------------------------------- check

std::string_view check_outcome_text(CheckOutcome outcome) {
    // There is no default case, so a compiler can warn about an enumerator left out. The return
    // below serves values outside the enumeration.
    switch (outcome) {
    case CheckOutcome::Offered: return "offered";
    case CheckOutcome::UpToDate: return "up_to_date";
    case CheckOutcome::NotSignedIn: return "not_signed_in";
    case CheckOutcome::Rejected: return "rejected";
    case CheckOutcome::Postponed: return "postponed";
    }
    return "up_to_date";
}

// Inequality, not "newer than", so that a roll-back gets through: with 2.1.0 running, a release
// 2.0.3 counts. Whether it is acceptable is left to verify_release.
bool version_differs(const cu::Version& running, const cu::Version& release) {
    return running != release;
}

// The placeholders stay in the text for the facility to fill. Trailing slashes are trimmed because
// the path brings its own leading one.
std::string release_endpoint(std::string_view server, std::string_view install_id) {
    return session::trim_trailing_slashes(server) +
           "/api/v1/desktop/updates?target={{target}}-{{arch}}&current_version={{current_version}}"
           "&channel=stable&install_id=" +
           std::string(install_id);
}

namespace {

// The stored "server" entry through the registered Session.
asio::awaitable<Result<std::optional<std::string>, std::string>> load_server(platform::App& app) {
    // An error means that the lookup failed; a success holding no value means that no server is
    // stored, which the check reports as NotSignedIn.
    auto session = app.state().get<session::Session>();
    if (!session) co_return fail(std::string("internal"));
    auto server = co_await session->load_credentials("server");
    if (!server) co_return fail(std::string(command_error_code(std::move(server).error())));
    co_return std::move(server).value();
}

}  // namespace

// Errors are short codes, while a refused or postponed release is a normal outcome. A release
// passes three gates in turn: the facility's comparator, verify_release, and the decision whether
// to show it.
asio::awaitable<Result<CheckOutcome, std::string>> check_for_update(platform::App& app, bool user_asked) {
    auto updates = app.state().get<Updates>();
    if (!updates) co_return fail(std::string("internal"));

    auto server = co_await load_server(app);
    if (!server) co_return fail(std::move(server).error());
    if (!*server) co_return CheckOutcome::NotSignedIn;

    std::string current = running_version(app);
    // The id is copied out under the lock, so no lock is held across the awaits below.
    std::string install_id = updates->with_state([](cu::StateFile& s) { return s.stored.install_id; });

    std::string endpoint = release_endpoint(**server, install_id);
    if (!url::parse(endpoint)) co_return fail(std::string("invalid_server"));

    const platform::UpdaterConfig* config = app.updater();
    if (!config) co_return fail(std::string("internal"));
    UpdaterSettings settings;
    settings.endpoint = std::move(endpoint);
    settings.timeout = std::chrono::seconds(30);
    settings.comparator = version_differs;
    settings.current_version = current;
    settings.pubkey = config->pubkey;
    settings.install_mode = config->install_mode;
    auto updater = updates->env.make_updater(std::move(settings));
    if (!updater) co_return fail(std::string("internal"));

    // Two layers to unwrap: the outer one is a failed request, the inner one an answer without a
    // release.
    auto found = co_await (*updater)->check();
    if (!found) {
        log::warn(kTarget, "update server unreachable", {{"error", describe(found.error())}});
        co_return fail(std::string("network"));
    }
    if (!*found) co_return CheckOutcome::UpToDate;
    Release release = std::move(**found);

    auto current_version = cu::parse_version(current);
    if (!current_version) co_return fail(std::string("internal"));
    cu::Installation installation{*current_version, install_id, installation_target()};
    // The raw answer is checked against this installation's version, id and target. What is shown,
    // compared and offered below comes from the verified record.
    auto verified = cu::verify_release(updates->metadata_keys, updates->envelope_keys, release.answer, installation,
                                       updates->clock());
    if (!verified) {
        log::warn(kTarget, "update offer rejected", {{"code", std::string(cu::rejection_name(verified.error()))}});
        co_return CheckOutcome::Rejected;
    }

    // A failure to read the choice counts as no choice, so the check goes on to the ordinary
    // offer.
    auto chosen_version = updates->with_state([](cu::StateFile& s) -> std::optional<std::string> {
        auto taken = cu::take_on_next_launch(s);
        return taken ? *taken : std::nullopt;
    });
    // The choice holds for one exact version: if 1.4.0 was chosen and the server now offers 1.5.0,
    // nothing is installed unasked and the offer rules below apply.
    bool chosen = chosen_version && *chosen_version == verified->version;
    bool shown = chosen || user_asked;
    if (!shown) {
        std::int64_t now = updates->clock();
        // Asked only for background checks without a matching choice; a user who asks sees the
        // offer regardless.
        shown = updates->with_state([&](cu::StateFile& s) { return cu::should_offer(s.stored, *verified, now); });
    }
    if (!shown) co_return CheckOutcome::Postponed;

    // Must come before the branch below, since start_install takes the offer from this shared
    // slot. Both verified and release are moved from here on.
    updates->with_offer([&](std::optional<Offer>& offer) { offer.emplace(std::move(verified).value(), std::move(release)); });
    if (chosen) {
        start_install(app, updates);
    } else {
        open_update_window(app, "offer");
    }
    co_return CheckOutcome::Offered;
}

// The first wait keeps the check away from start-up. The interval counts from the end of a check,
// so a slow one pushes the next back. The shared pointer in the coroutine frame keeps the state
// alive.
asio::awaitable<void> run_update_checks(platform::App& app, std::shared_ptr<Updates> updates) {
    co_await updates->env.sleep(updates->env.first_check);
    for (;;) {
        // An exception that left this loop would end the detached task silently, and no further
        // check would run until the next start.
        try {
            auto outcome = co_await check_for_update(app, false);
            if (!outcome) log::warn(kTarget, "update check failed", {{"code", outcome.error()}});
        } catch (const std::exception& e) {
            log::warn(kTarget, "update check failed", {{"code", "internal"}, {"error", e.what()}});
        }
        co_await updates->env.sleep(updates->env.check_interval);
    }
}

// ---------------------------------------------------------------- setup

void setup_updates(platform::App& app) { setup_updates(app, default_update_env()); }

// Any early return leaves Updates unregistered and the loop unstarted, so a later check_for_update
// ends with "internal". The trial is settled before the running version is noted, and both work on
// the loaded state before it moves into Updates.
void setup_updates(platform::App& app, UpdateEnv env) {
    auto updates_off = [](std::string error) {
        log::warn("corvane_desktop", "updates are off", {{"error", std::move(error)}});
    };
    auto folder = app.app_data_dir();
    if (!folder) return updates_off(folder.error().message);
    auto state = cu::load_update_state(*folder / "updates.json");
    if (!state) return updates_off(state.error().message);

    std::string running = running_version(app);
    auto outcome = cu::settle_trial(*state, running);
    if (!outcome) return updates_off(outcome.error().message);
    // The starter is needed before Updates exists, so the fallback that completed() would give is
    // repeated here. It is a copy, as env is moved further down.
    ProcessStarter starter = env.start_process ? env.start_process : ProcessStarter(start_detached_process);
    std::optional<std::string> returned_from = handle_trial_outcome(app, *outcome, starter);

    auto installed = cu::note_running_version(*state, running);
    if (!installed) return updates_off(installed.error().message);

    auto metadata_keys = cu::decode_trusted_keys(cu::build_keys::metadata_keys);
    auto envelope_keys = cu::decode_trusted_keys(cu::build_keys::envelope_keys);

    // Read now because the value is moved into Updates on the next statement; returned_from is
    // passed as a copy for the same reason.
    bool has_installed = installed->has_value();
    auto updates = std::make_shared<Updates>(std::move(metadata_keys), std::move(envelope_keys),
                                             std::move(state).value(), std::move(installed).value(), returned_from,
                                             std::move(env));
    // Registration precedes the loop, because check_for_update finds the state through the app.
    app.state().manage(updates);

    // A return from a failed trial takes precedence, so at most one window is requested at start.
    if (returned_from) {
        open_update_window(app, "returned");
    } else if (has_installed) {
        open_update_window(app, "whats-new");
    }

    platform::App* handle = &app;  // lives until the process ends
    asio::co_spawn(app.runtime().executor(), run_update_checks(*handle, updates), asio::detached);
}

}  // namespace corvane::shell::update
