#pragma once
// The window shell's updater facility: built per check with one release
// endpoint, a time limit per request and a version comparator. It checks the
// endpoint (no release, or a handle of the release with the whole answer),
// downloads the installer that the answer names while reporting each piece,
// checks the installer's minisign signature against the configured key, and
// starts the installer in passive mode.
//
// The release answer's own members of the facility (beside the `corvane`
// records that the program verifies itself):
//   "version"    the release's Semantic Versioning text
//   "url"        http(s) address of the installer
//   "signature"  standard Base64 of the installer's minisign signature file
// An answer "204 No Content" means there is no release.
#include "corvane/result.hpp"
#include "corvane/runtime.hpp"
#include "corvane/update/semver.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::shell::update {

// ---------------------------------------------------------------- platform

// The operating system and processor texts of the installation target.
std::string_view target_os();    // "linux" here, "windows" on Windows
std::string_view target_arch();  // "x86_64"
// "<os>-<arch>", as release records and the release addresses name it.
std::string installation_target();
// "Corvane-<version>-setup", with ".exe" on Windows.
std::string installer_file_name(std::string_view version);

// The most an installer may have when the verified release names no size,
// and the most a roll-back kit may have.
inline constexpr std::uint64_t kInstallerLimit = 512ull * 1024 * 1024;

// The passive-mode arguments of an update installer.
std::vector<std::string> passive_install_arguments();

// Starts a program with the arguments as a process of its own (a session of
// its own, no descriptor of this process); does not wait for it and keeps no
// handle of it. The error is the system's text.
using ProcessStarter =
    std::function<Result<void, std::string>(const std::filesystem::path& program, const std::vector<std::string>& args)>;
Result<void, std::string> start_detached_process(const std::filesystem::path& program,
                                                 const std::vector<std::string>& args);

// Starts a program the same way and waits, without holding a thread of the
// awaiting task's executor, until it ends: its exit status (128 + the signal
// when a signal ended it). The error is the system's text.
using ProcessRunner = std::function<asio::awaitable<Result<int, std::string>>(const std::filesystem::path& program,
                                                                             std::vector<std::string> args)>;
asio::awaitable<Result<int, std::string>> run_detached_process(const std::filesystem::path& program,
                                                               std::vector<std::string> args);

// Writes bytes to a file that only its owner may read, write and run (0700),
// replacing any file of that name.
Result<void, std::string> write_owner_only_executable(const std::filesystem::path& path,
                                                      std::span<const std::uint8_t> bytes);

// ---------------------------------------------------------------- facility

struct UpdaterError {
    enum class Kind {
        Build,      // the endpoint or the configuration is not usable
        Transport,  // the request could not be made or broke off
        Status,     // the server answered a status outside success
        Answer,     // the answer cannot be read
        Signature,  // the installer's signature does not hold
        Install,    // the installer could not be stored or started
    };
    Kind kind = Kind::Transport;
    std::string message;
};

std::string_view updater_error_kind_name(UpdaterError::Kind kind);
// "Transport: could not connect" and the like.
std::string describe(const UpdaterError& error);

// Decides whether the release's version counts as a release (true) or means
// that there is none (false).
using VersionComparator = std::function<bool(const corvane::update::Version& current,
                                             const corvane::update::Version& release)>;

struct UpdaterSettings {
    // May hold the placeholders {{target}}, {{arch}} and {{current_version}}.
    std::string endpoint;
    std::chrono::milliseconds timeout = std::chrono::seconds(30);
    VersionComparator comparator;
    std::string current_version;
    // From the window shell's updater configuration.
    std::string pubkey;
    std::string install_mode = "passive";
};

class Updater;

// The facility's handle of one release.
struct Release {
    std::string version;
    std::string download_url;
    std::string signature;
    nlohmann::json answer;
    std::shared_ptr<Updater> updater;  // the facility that found it
};

// Called for every received piece: its length and the announced size.
using PieceCallback = std::function<void(std::size_t length, std::optional<std::uint64_t> total)>;

class Updater {
public:
    virtual ~Updater() = default;
    // One GET of the endpoint with the placeholders filled in.
    virtual asio::awaitable<Result<std::optional<Release>, UpdaterError>> check() = 0;
    // The installer's bytes, once their signature holds. An installer of
    // more than `limit` bytes is not read further (Answer).
    virtual asio::awaitable<Result<std::vector<std::uint8_t>, UpdaterError>> download(const Release& release,
                                                                                     std::uint64_t limit,
                                                                                     PieceCallback on_piece) = 0;
    // Checks the signature again, runs the installer in passive mode and
    // waits for it to end: success once it ended with status 0, the new
    // version in place; any other end is an Install error.
    virtual asio::awaitable<Result<void, UpdaterError>> install(const Release& release,
                                                                std::span<const std::uint8_t> bytes) = 0;
};

using UpdaterFactory = std::function<Result<std::shared_ptr<Updater>, UpdaterError>(UpdaterSettings settings)>;

// The endpoint with its placeholders filled (values percent-encoded).
std::string fill_endpoint(std::string_view endpoint, std::string_view current_version);

// Reads the facility's members of a release answer: the version must be a
// Semantic Versioning text, the address http or https, the signature a text.
Result<Release, UpdaterError> read_release_answer(nlohmann::json answer);

// The facility over HTTP: its own client with the settings' time limit per
// request. The installer is stored in a private temporary folder, run with
// run_process (run_detached_process when empty) and removed once it ended.
Result<std::shared_ptr<Updater>, UpdaterError> build_http_updater(UpdaterSettings settings,
                                                                  ProcessRunner run_process = {});

}  // namespace corvane::shell::update
