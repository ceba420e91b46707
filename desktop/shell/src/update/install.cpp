// The install task: download with progress, wait for the page's pending
// changes, the main window's before-update hook, the roll-back kit, the
// trial, and the facility's install.
#include "corvane/log.hpp"
#include "corvane/session/session.hpp"
#include "corvane/update/installer.hpp"
#include "error_record.hpp"
#include "update/mod.hpp"

namespace corvane::shell::update {

namespace {

constexpr const char* kTarget = "corvane_desktop::update::install";
constexpr std::chrono::milliseconds kLookInterval{500};
constexpr std::chrono::milliseconds kBusyLimit{120000};
constexpr std::chrono::milliseconds kHookPause{300};

// Why the downloaded installer is not the one the verified release names, or
// nothing when it is: its size must be the signed size of this target, and a
// trusted comment that names a file must name this version's installer.
std::optional<std::string> unbound_installer(const platform::App& app, const Offer& offer,
                                             std::span<const std::uint8_t> bytes) {
    const std::optional<std::uint64_t>& size = offer.release.size;
    if (size && bytes.size() != *size) {
        return "the installer has " + std::to_string(bytes.size()) + " bytes, the release names " +
               std::to_string(*size);
    }
    const platform::UpdaterConfig* config = app.updater();
    std::optional<std::string> key = config ? std::optional(config->pubkey) : updater_public_key(app.context());
    if (!key) return "no updater key in the configuration";
    auto comment = cu::verified_trusted_comment(*key, offer.handle.signature, bytes);
    if (!comment) return "the installer's signature does not hold";
    std::optional<std::string> named = cu::trusted_comment_file(*comment);
    std::string expected = installer_file_name(offer.release.version);
    if (named && *named != expected) return "the signature is of " + *named + ", not of " + expected;
    return std::nullopt;
}

void fail_install(Updates& updates, Offer offer, std::string code) {
    log::warn(kTarget, "the update failed", {{"code", code}});
    updates.with_state([](cu::StateFile& s) {
        auto abandoned = cu::abandon_trial(s);
        if (!abandoned) {
            log::warn(kTarget, "the trial could not be abandoned", {{"error", abandoned.error().message}});
        }
    });
    updates.with_progress([&](UpdateProgress& p) {
        p.state = "failed";
        p.error = std::move(code);
    });
    updates.with_offer([&](std::optional<Offer>& o) { o.emplace(std::move(offer)); });
}

}  // namespace

void start_install(platform::App& app, const std::shared_ptr<Updates>& updates) {
    // While a task runs, an offer that a check stored meanwhile stays where it
    // is: a second task would download and start a second installer. Looking
    // at the progress and claiming it happen under the offer lock (offer, then
    // progress, the order update_details takes them in), so two callers
    // cannot both start.
    std::optional<Offer> taken = updates->with_offer([&](std::optional<Offer>& o) -> std::optional<Offer> {
        if (!o) return std::nullopt;
        bool claimed = updates->with_progress([](UpdateProgress& p) {
            if (p.state == "downloading" || p.state == "waiting" || p.state == "installing") return false;
            p = UpdateProgress{"downloading", 0, std::nullopt, std::nullopt};
            return true;
        });
        if (!claimed) return std::nullopt;
        std::optional<Offer> out = std::move(o);
        o.reset();
        return out;
    });
    if (!taken) return;
    updates->with_state([&](cu::StateFile& s) {
        auto noted = cu::note_installing(s, taken->release);
        if (!noted) log::warn(kTarget, "the update could not be noted", {{"error", noted.error().message}});
    });
    platform::App* handle = &app;  // lives until the process ends
    asio::co_spawn(app.runtime().executor(), install_update(*handle, updates, std::move(*taken)), asio::detached);
}

asio::awaitable<bool> wait_for_idle(Updates& updates) {
    std::chrono::milliseconds waited{0};
    for (;;) {
        if (!updates.busy()) co_return true;
        if (waited >= kBusyLimit) co_return false;
        updates.with_progress([](UpdateProgress& p) {
            p.state = "waiting";
            p.error.reset();
        });
        co_await updates.env.sleep(kLookInterval);
        waited += kLookInterval;
    }
}

asio::awaitable<void> run_before_update_hook(platform::App& app, Updates& updates) {
    auto main = app.get_window("main");
    if (!main) co_return;
    auto evaluated = main->eval("globalThis.__corvaneBeforeUpdate?.()");
    if (!evaluated) {
        log::warn(kTarget, "the main window could not save its state", {{"error", evaluated.error().message}});
    }
    co_await updates.env.sleep(kHookPause);
}

asio::awaitable<void> keep_rollback_installer(platform::App& app, Updates& updates) {
    std::string version = running_version(app);
    std::optional<std::string> server;
    if (auto session = app.state().get<session::Session>()) {
        auto loaded = co_await session->load_credentials("server");
        if (loaded) server = std::move(loaded).value();
    }
    if (!server) {
        log::warn(kTarget, "no server to fetch the rollback installer from");
        co_return;
    }
    auto kept = co_await store_rollback_kit(app, *server, version, updates.env.fetch_kit);
    if (!kept) {
        log::warn(kTarget, "no rollback installer kept",
                  {{"error", rollback_message(kept.error())}, {"version", version}});
    }
}

asio::awaitable<void> install_update(platform::App& app, std::shared_ptr<Updates> updates, Offer offer) {
    // 1. Download.
    // The callback is named before the co_await: GCC 12 destroys a capturing
    // temporary of a co_await expression twice.
    PieceCallback on_piece = [updates](std::size_t length, std::optional<std::uint64_t> total) {
        updates->with_progress([&](UpdateProgress& p) {
            p.downloaded += length;
            p.total = total;
        });
    };
    // Nothing past the signed size is read, nor past kInstallerLimit without one.
    std::uint64_t limit = offer.release.size.value_or(kInstallerLimit);
    auto downloaded = co_await offer.handle.updater->download(offer.handle, limit, std::move(on_piece));
    if (!downloaded) {
        log::warn(kTarget, "the update did not download", {{"error", describe(downloaded.error())}});
        co_return fail_install(*updates, std::move(offer), "download_failed");
    }
    std::vector<std::uint8_t> bytes = std::move(downloaded).value();
    // The answer's address and signature are not signed by the release keys:
    // an installer of another release, however well signed, never runs.
    if (auto unbound = unbound_installer(app, offer, bytes)) {
        log::warn(kTarget, "the update did not download", {{"error", *unbound}});
        co_return fail_install(*updates, std::move(offer), "download_failed");
    }

    // 2. Wait for idle.
    if (!co_await wait_for_idle(*updates)) co_return fail_install(*updates, std::move(offer), "busy");

    // 3. Before-update hook.
    co_await run_before_update_hook(app, *updates);

    // 4. Roll-back kit.
    co_await keep_rollback_installer(app, *updates);

    // 5. Trial.
    std::string running = running_version(app);
    bool begun = updates->with_state(
        [&](cu::StateFile& s) { return cu::begin_trial(s, offer.release.version, running).ok(); });
    if (!begun) co_return fail_install(*updates, std::move(offer), "internal");

    // 6.
    updates->with_progress([](UpdateProgress& p) {
        p.state = "installing";
        p.error.reset();
    });

    // 7. Install: the facility waits until the installer has put the new
    // version in place, so that the program started next is the new one and
    // counts its start of the trial.
    auto installed = co_await offer.handle.updater->install(offer.handle, bytes);
    if (!installed) {
        log::warn(kTarget, "the update did not install", {{"error", describe(installed.error())}});
        co_return fail_install(*updates, std::move(offer), "install_failed");
    }

    // 8. The trial stays: should the program not start again now, the next
    // start of the new version counts.
    auto restarted = app.restart();
    if (!restarted) {
        log::warn(kTarget, "the program could not be started again", {{"error", restarted.error().message}});
    }
}

}  // namespace corvane::shell::update
