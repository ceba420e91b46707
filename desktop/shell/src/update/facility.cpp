// The updater facility over HTTP, and the platform pieces it stands on:
// the installation target, the installer's file name, owner-only files and
// detached processes.
#include "update/facility.hpp"

#include "corvane/session/http.hpp"
#include "corvane/update/installer.hpp"
#include "corvane/url.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace corvane::shell::update {

namespace cu = corvane::update;

// ---------------------------------------------------------------- platform

std::string_view target_os() {
#ifdef _WIN32
    return "windows";
#else
    return "linux";
#endif
}

std::string_view target_arch() { return "x86_64"; }

std::string installation_target() { return std::string(target_os()) + "-" + std::string(target_arch()); }

std::string installer_file_name(std::string_view version) {
    std::string name = "Corvane-" + std::string(version) + "-setup";
#ifdef _WIN32
    name += ".exe";
#endif
    return name;
}

std::vector<std::string> passive_install_arguments() { return {"/P", "/UPDATE"}; }

Result<void, std::string> start_detached_process(const std::filesystem::path& program,
                                                 const std::vector<std::string>& args) {
    std::vector<std::string> owned;
    owned.reserve(args.size() + 1);
    owned.push_back(program.string());
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, owned[0].c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return fail(std::string(std::strerror(rc)));
    // Nobody waits for the installer; this thread only reaps it when it ends.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

Result<void, std::string> write_owner_only_executable(const std::filesystem::path& path,
                                                      std::span<const std::uint8_t> bytes) {
    std::string tmp = path.string() + ".part";
    ::unlink(tmp.c_str());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRWXU);
    if (fd < 0) return fail(std::string(std::strerror(errno)));
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::string error = std::strerror(errno);
            ::close(fd);
            ::unlink(tmp.c_str());
            return fail(std::move(error));
        }
        written += static_cast<std::size_t>(n);
    }
    // The mode given at creation is narrowed by the umask; set it exactly.
    if (::fchmod(fd, S_IRWXU) != 0 || ::fsync(fd) != 0) {
        std::string error = std::strerror(errno);
        ::close(fd);
        ::unlink(tmp.c_str());
        return fail(std::move(error));
    }
    ::close(fd);
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        std::string error = std::strerror(errno);
        ::unlink(tmp.c_str());
        return fail(std::move(error));
    }
    return {};
}

// ---------------------------------------------------------------- facility

std::string_view updater_error_kind_name(UpdaterError::Kind kind) {
    switch (kind) {
    case UpdaterError::Kind::Build: return "Build";
    case UpdaterError::Kind::Transport: return "Transport";
    case UpdaterError::Kind::Status: return "Status";
    case UpdaterError::Kind::Answer: return "Answer";
    case UpdaterError::Kind::Signature: return "Signature";
    case UpdaterError::Kind::Install: return "Install";
    }
    return "Transport";
}

std::string describe(const UpdaterError& error) {
    return std::string(updater_error_kind_name(error.kind)) + ": " + error.message;
}

namespace {

UpdaterError error_of(UpdaterError::Kind kind, std::string message) { return UpdaterError{kind, std::move(message)}; }

UpdaterError transport_error(const session::HttpError& http) {
    return error_of(UpdaterError::Kind::Transport, http.detail.empty() ? session::debug_http_error(http) : http.detail);
}

bool is_http_address(std::string_view text) {
    auto parsed = url::parse(text);
    return parsed && (parsed->scheme() == "https" || parsed->scheme() == "http") && !parsed->hostname().empty();
}

std::optional<std::uint64_t> content_length(const session::HttpResponse& head) {
    const std::string* value = head.header("content-length");
    if (!value || value->empty()) return std::nullopt;
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), n);
    if (ec != std::errc() || end != value->data() + value->size()) return std::nullopt;
    return n;
}

class HttpUpdater final : public Updater, public std::enable_shared_from_this<HttpUpdater> {
public:
    HttpUpdater(UpdaterSettings settings, session::HttpClient client, ProcessStarter start_process)
        : settings_(std::move(settings)), client_(std::move(client)), start_process_(std::move(start_process)) {}

    asio::awaitable<Result<std::optional<Release>, UpdaterError>> check() override {
        session::HttpRequest request;
        request.method = "GET";
        request.url = fill_endpoint(settings_.endpoint, settings_.current_version);
        request.headers.push_back({"Accept", "application/json"});
        auto reply = co_await client_.send(std::move(request));
        if (!reply) co_return fail(transport_error(reply.error()));
        if (reply->status == 204) co_return std::optional<Release>();
        if (reply->status < 200 || reply->status > 299) {
            co_return fail(error_of(UpdaterError::Kind::Status, "the release server answered " +
                                                                    std::to_string(reply->status)));
        }
        nlohmann::json answer = nlohmann::json::parse(reply->body, nullptr, false);
        if (answer.is_discarded()) co_return fail(error_of(UpdaterError::Kind::Answer, "the answer is not JSON"));
        auto release = read_release_answer(std::move(answer));
        if (!release) co_return fail(std::move(release).error());
        auto current = cu::parse_version(settings_.current_version);
        auto offered = cu::parse_version(release->version);
        if (!current) co_return fail(error_of(UpdaterError::Kind::Build, "the running version is not a version"));
        if (settings_.comparator && !settings_.comparator(*current, *offered)) co_return std::optional<Release>();
        release->updater = shared_from_this();
        co_return std::optional<Release>(std::move(release).value());
    }

    asio::awaitable<Result<std::vector<std::uint8_t>, UpdaterError>> download(const Release& release,
                                                                             PieceCallback on_piece) override {
        auto bytes = std::make_shared<std::vector<std::uint8_t>>();
        session::HttpRequest request;
        request.method = "GET";
        request.url = release.download_url;
        request.headers.push_back({"Accept", "application/octet-stream"});
        request.on_piece_with_head = [bytes, on_piece](std::string_view piece, const session::HttpResponse& head) {
            // An error answer's body is not the installer.
            if (head.status < 200 || head.status > 299) return true;
            bytes->insert(bytes->end(), piece.begin(), piece.end());
            if (on_piece) on_piece(piece.size(), content_length(head));
            return true;
        };
        auto reply = co_await client_.send(std::move(request));
        if (!reply) co_return fail(transport_error(reply.error()));
        if (reply->status < 200 || reply->status > 299) {
            co_return fail(error_of(UpdaterError::Kind::Status, "the installer download answered " +
                                                                    std::to_string(reply->status)));
        }
        if (!cu::verify_installer(settings_.pubkey, release.signature, *bytes)) {
            co_return fail(error_of(UpdaterError::Kind::Signature, "the installer's signature does not hold"));
        }
        co_return std::move(*bytes);
    }

    Result<void, UpdaterError> install(const Release& release, std::span<const std::uint8_t> bytes) override {
        if (!cu::verify_installer(settings_.pubkey, release.signature, bytes)) {
            return fail(error_of(UpdaterError::Kind::Signature, "the installer's signature does not hold"));
        }
        std::string base = (std::filesystem::temp_directory_path() / "corvane-update-XXXXXX").string();
        if (!::mkdtemp(base.data())) return fail(error_of(UpdaterError::Kind::Install, std::strerror(errno)));
        std::filesystem::path path = std::filesystem::path(base) / installer_file_name(release.version);
        auto written = write_owner_only_executable(path, bytes);
        if (!written) return fail(error_of(UpdaterError::Kind::Install, written.error()));
        std::vector<std::string> args;
        if (settings_.install_mode == "passive") {
            args = passive_install_arguments();
        } else if (settings_.install_mode == "quiet") {
            args = {"/S", "/UPDATE"};
        } else {
            args = {"/UPDATE"};
        }
        auto started = start_process_ ? start_process_(path, args) : start_detached_process(path, args);
        if (!started) return fail(error_of(UpdaterError::Kind::Install, started.error()));
        return {};
    }

private:
    UpdaterSettings settings_;
    session::HttpClient client_;
    ProcessStarter start_process_;
};

std::string encode_value(std::string_view value) { return url::percent_encode(value, url::EncodeSet::Component); }

}  // namespace

std::string fill_endpoint(std::string_view endpoint, std::string_view current_version) {
    struct Placeholder {
        std::string_view name;
        std::string value;
    };
    const Placeholder placeholders[] = {
        {"{{target}}", encode_value(target_os())},
        {"{{arch}}", encode_value(target_arch())},
        {"{{current_version}}", encode_value(current_version)},
    };
    std::string out;
    out.reserve(endpoint.size() + 32);
    std::size_t i = 0;
    while (i < endpoint.size()) {
        bool replaced = false;
        for (const auto& p : placeholders) {
            if (endpoint.substr(i, p.name.size()) == p.name) {
                out += p.value;
                i += p.name.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) out += endpoint[i++];
    }
    return out;
}

Result<Release, UpdaterError> read_release_answer(nlohmann::json answer) {
    auto bad = [](std::string what) { return fail(error_of(UpdaterError::Kind::Answer, std::move(what))); };
    if (!answer.is_object()) return bad("the answer is not an object");
    auto text = [&](const char* key) -> const std::string* {
        auto it = answer.find(key);
        if (it == answer.end() || !it->is_string()) return nullptr;
        return &it->get_ref<const std::string&>();
    };
    const std::string* version = text("version");
    const std::string* address = text("url");
    const std::string* signature = text("signature");
    if (!version || !cu::parse_version(*version)) return bad("the answer's version is not a version");
    if (!address || !is_http_address(*address)) return bad("the answer's installer address is not an http address");
    if (!signature || signature->empty()) return bad("the answer carries no installer signature");
    Release release;
    release.version = *version;
    release.download_url = *address;
    release.signature = *signature;
    release.answer = std::move(answer);
    return release;
}

Result<std::shared_ptr<Updater>, UpdaterError> build_http_updater(UpdaterSettings settings,
                                                                  ProcessStarter start_process) {
    if (!is_http_address(fill_endpoint(settings.endpoint, settings.current_version))) {
        return fail(error_of(UpdaterError::Kind::Build, "the endpoint is not an http address"));
    }
    if (settings.pubkey.empty()) return fail(error_of(UpdaterError::Kind::Build, "no public key is configured"));
    auto client = session::HttpClient::build({.total_limit = settings.timeout});
    if (!client) return fail(error_of(UpdaterError::Kind::Build, client.error().detail));
    return std::shared_ptr<Updater>(
        std::make_shared<HttpUpdater>(std::move(settings), std::move(client).value(), std::move(start_process)));
}

}  // namespace corvane::shell::update
