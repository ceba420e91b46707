// The roll-back folder, its kit, the roll-back client and the start-up
// handling of a failed trial.
#include "update/rollback.hpp"

#include "corvane/log.hpp"
#include "corvane/session/http.hpp"
#include "corvane/update/installer.hpp"
#include "corvane/session/session.hpp"
#include "update/mod.hpp"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace corvane::shell::update {

namespace {

constexpr const char* kTarget = "corvane_desktop::update";
constexpr const char* kRollbackTarget = "corvane_desktop::update::rollback";

// Reads a whole file into memory in 64 KiB pieces and answers the system's error text on failure.
// An empty file is a success with an empty string. The "e" in the mode is the C library's
// close-on-exec flag, so a process started meanwhile doesn't inherit the descriptor.
Result<std::string, std::string> read_file(const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rbe");
    if (!file) return fail(std::string(std::strerror(errno)));
    std::string out;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) out.append(buffer, n);
    // fread returns 0 both at the end of the file and on an error, so ferror decides which it was.
    // errno is copied before fclose, which may overwrite it.
    bool failed = std::ferror(file) != 0;
    int error = errno;
    std::fclose(file);
    if (failed) return fail(std::string(std::strerror(error)));
    return out;
}

// Creates the file or truncates an existing one. A failure part way can leave a shortened file
// behind, so callers must treat an error as "no usable file".
Result<void, std::string> write_text(const std::filesystem::path& path, std::string_view text) {
    std::FILE* file = std::fopen(path.c_str(), "wbe");
    if (!file) return fail(std::string(std::strerror(errno)));
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    int error = errno;
    // Buffered bytes may reach the disk only at fclose, so its failure counts as a failed write
    // too. When fwrite had already failed, the earlier errno is kept as the cause.
    if (std::fclose(file) != 0 && written) written = false, error = errno;
    if (!written) return fail(std::string(std::strerror(error)));
    return {};
}

}  // namespace

std::string rollback_message(const RollbackError& error) {
    switch (error.kind) {
    case RollbackError::Kind::NoDataFolder: return "no application data directory";
    case RollbackError::Kind::NoUpdaterKey: return "no updater key in the configuration";
    case RollbackError::Kind::NotGiven: return "the release server did not give the installer";
    case RollbackError::Kind::NotSigned: return "the installer is not signed by the updater key";
    case RollbackError::Kind::Io: return "the installer could not be stored or started: " + error.io;
    }
    return "the installer could not be stored or started: " + error.io;
}

// A missing or non-string "pubkey" gives nullopt instead of a JSON exception. Callers turn that
// into NoUpdaterKey and go no further, so no kit is stored or started without a key.
std::optional<std::string> updater_public_key(const Context& context) {
    const nlohmann::json& updater = context.updater();
    auto key = updater.find("pubkey");
    if (key == updater.end() || !key->is_string()) return std::nullopt;
    return key->get<std::string>();
}

std::optional<std::filesystem::path> rollback_dir(const platform::App& app) {
    auto folder = app.app_data_dir();
    if (!folder) return std::nullopt;
    return *folder / "rollback";
}

// Only computes the paths; neither file needs to exist. The installer's file name matters beyond
// the disk, because signed_as compares it with the name in the signature's trusted comment.
Result<KeptInstaller, RollbackError> rollback_installer_paths(const platform::App& app, std::string_view version) {
    auto folder = rollback_dir(app);
    if (!folder) return fail(RollbackError::of(RollbackError::Kind::NoDataFolder));
    std::string name = installer_file_name(version);
    return KeptInstaller{*folder / name, *folder / (name + ".sig")};
}

namespace {

// The signature holds for the bytes, and a file named in its trusted comment
// is `name`: a kit signed for another release (an older, vulnerable one) is
// not a kit of this version.
bool signed_as(std::string_view key, std::string_view signature, std::span<const std::uint8_t> bytes,
               const std::string& name) {
    // The trusted comment is read only through the verifying call, so the name compared below is
    // itself covered by the signature.
    auto comment = corvane::update::verified_trusted_comment(key, signature, bytes);
    if (!comment) return false;
    auto named = corvane::update::trusted_comment_file(*comment);
    // A comment that names no file is accepted on the signature alone; a name that is present must
    // match exactly.
    return !named || *named == name;
}

}  // namespace

// The expected name comes from the path itself, so a kit renamed to another version's file name
// fails when its comment names a file. A missing or unreadable file is Io, not NotSigned.
Result<void, RollbackError> verify_kept_installer(std::string_view key, const KeptInstaller& kit) {
    auto installer = read_file(kit.installer);
    if (!installer) return fail(RollbackError::io_error(installer.error()));
    auto signature = read_file(kit.signature);
    if (!signature) return fail(RollbackError::io_error(signature.error()));
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(installer->data()), installer->size());
    if (!signed_as(key, *signature, bytes, kit.installer.filename().string())) {
        return fail(RollbackError::of(RollbackError::Kind::NotSigned));
    }
    return {};
}

// Best effort: a failure is logged and not reported to the caller, so code that runs afterwards
// can't assume the folder is gone.
void remove_kept_installer(const platform::App& app) {
    auto folder = rollback_dir(app);
    if (!folder) return;
    std::error_code ec;
    if (!std::filesystem::exists(*folder, ec)) return;
    std::filesystem::remove_all(*folder, ec);
    if (ec) log::warn(kRollbackTarget, "the kept installer could not be removed", {{"error", ec.message()}});
}

// Trailing slashes are trimmed first, so a server given as "host/" or "host" yields the same
// single slash before "api".
std::string rollback_kit_address(std::string_view server, std::string_view version) {
    return session::trim_trailing_slashes(server) + "/api/v1/desktop/releases/" + std::string(version) + "/" +
           installation_target() + "/package";
}

bool acceptable_signature_header(std::string_view value) {
    // The unsigned type keeps bytes from 0x80 up above 0x7E instead of negative. A tab (0x09)
    // passes, a line feed (0x0A) fails, and an empty value passes here and is left to the
    // signature check.
    for (unsigned char c : value) {
        if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
    }
    return true;
}

asio::awaitable<Result<KitAnswer, std::string>> fetch_rollback_kit(std::string address, std::uint64_t limit) {
    auto client = session::HttpClient::build({.total_limit = std::chrono::seconds(300), .follow_redirects = true});
    if (!client) co_return fail(session::debug_http_error(client.error()));
    // The body and the flag are shared with the callback, which moves into the client together
    // with the request, so both sides keep them alive.
    auto body = std::make_shared<std::string>();
    auto too_large = std::make_shared<bool>(false);
    session::HttpRequest request;
    request.method = "GET";
    request.url = std::move(address);
    // No more than `limit` bytes are read, announced or not.
    request.on_piece_with_head = [body, too_large, limit](std::string_view piece, const session::HttpResponse& head) {
        const std::string* length = head.header("content-length");
        std::uint64_t announced = 0;
        // An announced length only allows an early stop. If it is absent, unparsable or too big
        // for 64 bits, this test is skipped and the count below still enforces the limit.
        if (length && std::from_chars(length->data(), length->data() + length->size(), announced).ec == std::errc() &&
            announced > limit) {
            *too_large = true;
            return false;
        }
        // The body never exceeds the limit, so the subtraction can't wrap. With a limit of 100 and
        // 90 bytes held, a piece of 10 is taken and one of 11 ends the transfer.
        if (piece.size() > limit - body->size()) {
            *too_large = true;
            return false;
        }
        body->append(piece);
        return true;
    };
    auto reply = co_await client->send(std::move(request));
    // Tested before the reply, so that a transfer stopped by the callback is reported as too
    // large, whatever the client made of the stop.
    if (*too_large) co_return fail("the kit is larger than " + std::to_string(limit) + " bytes");
    if (!reply) co_return fail(session::debug_http_error(reply.error()));
    KitAnswer answer;
    // Any status is passed on as an answer; store_rollback_kit decides which ones count.
    answer.status = reply->status;
    if (const std::string* signature = reply->header("x-updater-signature")) answer.signature = *signature;
    answer.body = std::move(*body);
    co_return answer;
}

// The server and version are taken by value because the coroutine suspends during the fetch. `app`
// and `fetch` are references, and the caller must keep both alive until it completes.
asio::awaitable<Result<void, RollbackError>> store_rollback_kit(const platform::App& app, std::string server,
                                                                std::string version, const KitFetcher& fetch) {
    auto key = updater_public_key(app.context());
    if (!key) co_return fail(RollbackError::of(RollbackError::Kind::NoUpdaterKey));
    auto kit = rollback_installer_paths(app, version);
    if (!kit) co_return fail(std::move(kit).error());
    // A kit that already verifies ends the work without a request. Any failure here, including
    // missing files, just leads to a fresh fetch.
    if (verify_kept_installer(*key, *kit)) co_return Result<void, RollbackError>();

    // Named before the co_await (GCC 12 destroys such temporaries twice).
    const KitFetcher default_fetch = [](std::string address) { return fetch_rollback_kit(std::move(address)); };
    const KitFetcher& get = fetch ? fetch : default_fetch;
    std::string address = rollback_kit_address(server, version);
    auto answer = co_await get(std::move(address));
    // A transport failure, a status outside 200 to 299 and a missing or malformed signature header
    // all become NotGiven; the fetcher's own error text is dropped.
    if (!answer || answer->status < 200 || answer->status > 299 || !answer->signature ||
        !acceptable_signature_header(*answer->signature)) {
        co_return fail(RollbackError::of(RollbackError::Kind::NotGiven));
    }
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(answer->body.data()),
                                        answer->body.size());
    // Checked in memory before the disk is touched, so a bad answer leaves the existing folder as
    // it was.
    if (!signed_as(*key, *answer->signature, bytes, kit->installer.filename().string())) {
        co_return fail(RollbackError::of(RollbackError::Kind::NotSigned));
    }

    // From here the old kit is being given up: a later failure returns Io and may leave no usable
    // kit.
    remove_kept_installer(app);
    std::error_code ec;
    std::filesystem::create_directories(kit->installer.parent_path(), ec);
    if (ec) co_return fail(RollbackError::io_error(ec.message()));
    auto written = write_owner_only_executable(kit->installer, bytes);
    if (!written) co_return fail(RollbackError::io_error(written.error()));
    // Written last and unchanged. If the work stops before this, the installer has no signature
    // beside it, verify_kept_installer fails, and the next call fetches again.
    auto signed_ = write_text(kit->signature, *answer->signature);
    if (!signed_) co_return fail(RollbackError::io_error(signed_.error()));
    co_return Result<void, RollbackError>();
}

std::vector<std::string> rollback_arguments() { return {"/P", "/UPDATE", "/R"}; }

// Each step must succeed before the next: key, paths, verification, start, exit. On any error the
// application keeps running and the caller gets the reason.
Result<void, RollbackError> start_rollback(platform::App& app, std::string_view previous,
                                           const ProcessStarter& start_process) {
    auto key = updater_public_key(app.context());
    if (!key) return fail(RollbackError::of(RollbackError::Kind::NoUpdaterKey));
    auto kit = rollback_installer_paths(app, previous);
    if (!kit) return fail(std::move(kit).error());
    auto verified = verify_kept_installer(*key, *kit);
    if (!verified) return fail(std::move(verified).error());
    // An empty `start_process` falls back to the detached start. The installer has to outlive this
    // process, which is asked to exit right after.
    auto started = start_process ? start_process(kit->installer, rollback_arguments())
                                 : start_detached_process(kit->installer, rollback_arguments());
    if (!started) return fail(RollbackError::io_error(started.error()));
    app.exit(0);
    return {};
}

// Only a completed return to the previous version yields a value. For example, with
// outcome.version "2.0.0" and outcome.previous "1.9.0", RollBack starts the kit of "1.9.0" and
// answers nothing, while Returned answers "2.0.0".
std::optional<std::string> handle_trial_outcome(platform::App& app, const corvane::update::TrialOutcome& outcome,
                                                const ProcessStarter& start_process) {
    using Kind = corvane::update::TrialOutcome::Kind;
    switch (outcome.kind) {
    case Kind::Nothing:
    case Kind::Continues: return std::nullopt;
    case Kind::RollBack: {
        log::error(kTarget, "the new version did not start properly, rolling back",
                   {{"from", outcome.version}, {"to", outcome.previous}});
        auto started = start_rollback(app, outcome.previous, start_process);
        if (!started) {
            log::error(kTarget, "the rollback could not start", {{"error", rollback_message(started.error())}});
        }
        // Nothing is answered even when the roll-back failed, so start-up carries on in the new
        // version with the error logged.
        return std::nullopt;
    }
    case Kind::Returned: {
        log::warn(kTarget, "back on the previous version",
                  {{"from", outcome.version}, {"to", running_version(app)}});
        // The kit has served its purpose once the previous version runs again, so the folder is
        // cleared before the failed version is answered.
        remove_kept_installer(app);
        return outcome.version;
    }
    }
    return std::nullopt;
}

}  // namespace corvane::shell::update
