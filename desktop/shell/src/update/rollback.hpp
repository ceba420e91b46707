#pragma once
// The roll-back kit: the verified installer of the version that was running
// when a newer one was installed, kept in the folder "rollback" of the
// application data folder with its signature file, and started at a later
// start when the new version never reported itself healthy.
#include "corvane/result.hpp"
#include "corvane/runtime.hpp"
#include "corvane/update/state.hpp"
#include "platform/app.hpp"
#include "update/facility.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::shell::update {

struct RollbackError {
    enum class Kind { NoDataFolder, NoUpdaterKey, NotGiven, NotSigned, Io };
    Kind kind = Kind::Io;
    std::string io;  // Io: the system's text

    static RollbackError of(Kind kind) { return {kind, {}}; }
    static RollbackError io_error(std::string text) { return {Kind::Io, std::move(text)}; }
};

// The error's message: "no application data directory", ..., "the installer
// could not be stored or started: <text>".
std::string rollback_message(const RollbackError& error);

// The two files of a kit.
struct KeptInstaller {
    std::filesystem::path installer;  // rollback/<installer_file_name(version)>
    std::filesystem::path signature;  // the same name + ".sig"
};

// The updater public key of the context (plugins.updater.pubkey), if any.
std::optional<std::string> updater_public_key(const Context& context);

std::optional<std::filesystem::path> rollback_dir(const platform::App& app);
Result<KeptInstaller, RollbackError> rollback_installer_paths(const platform::App& app, std::string_view version);
// Reads both files and checks the installer against the signature: success,
// NotSigned or Io.
Result<void, RollbackError> verify_kept_installer(std::string_view key, const KeptInstaller& kit);
// Deletes the roll-back folder with its contents; a missing folder is fine.
void remove_kept_installer(const platform::App& app);

// The kit's answer as the release server gave it.
struct KitAnswer {
    std::uint16_t status = 0;
    std::optional<std::string> signature;  // the "x-updater-signature" header
    std::string body;
};
// GET of an address without authorization; the error is the reason it gave
// no answer at all.
using KitFetcher = std::function<asio::awaitable<Result<KitAnswer, std::string>>(std::string address)>;

// The roll-back client: an HTTP client of its own with a 300-second limit per
// request, redirects followed and no authorization header; a body beyond
// `limit` bytes is not read (an error).
asio::awaitable<Result<KitAnswer, std::string>> fetch_rollback_kit(std::string address,
                                                                   std::uint64_t limit = kInstallerLimit);

// "<server>/api/v1/desktop/releases/<version>/<target>/package"
std::string rollback_kit_address(std::string_view server, std::string_view version);

// True for a header value of tabs and printable ASCII characters only.
bool acceptable_signature_header(std::string_view value);

// Fetches, verifies and stores the kit of `version` from `server`, replacing
// the roll-back folder; keeps an already kept kit that verifies.
asio::awaitable<Result<void, RollbackError>> store_rollback_kit(const platform::App& app, std::string server,
                                                                std::string version, const KitFetcher& fetch);

// The command line of a roll-back: the kept installer with "/P", "/UPDATE", "/R".
std::vector<std::string> rollback_arguments();

// Starts the kept installer of `previous` (verified first) and asks the
// application to exit with code 0.
Result<void, RollbackError> start_rollback(platform::App& app, std::string_view previous,
                                           const ProcessStarter& start_process);

// Acts on the trial outcome at start-up: a roll-back (tried; its failure is
// only raised), or a return to the previous version (the kit is removed and
// the failed version is answered, for `returned_from`).
std::optional<std::string> handle_trial_outcome(platform::App& app, const corvane::update::TrialOutcome& outcome,
                                                const ProcessStarter& start_process);

}  // namespace corvane::shell::update
