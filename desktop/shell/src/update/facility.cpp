// The updater facility over HTTP, and the platform pieces it stands on:
// the installation target, the installer's file name, owner-only files and
// detached processes.
#include "update/facility.hpp"

#include "corvane/session/http.hpp"
#include "corvane/update/installer.hpp"
#include "corvane/url.hpp"
#include "platform/process.hpp"

#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <thread>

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
    auto pid = platform::spawn_program(program, args, {.detached = true});
    if (!pid) return fail(std::move(pid).error());
    // Nobody waits for the program; this thread only reaps it when it ends.
    std::thread([pid = *pid] { (void)platform::wait_for_program(pid); }).detach();
    return {};
}

namespace {

// Completes with the end of a child: a thread of its own waits for it, and
// the completion runs on the awaiting task's executor.
template <class Token>
auto async_wait_for_program(asio::any_io_executor executor, pid_t pid, Token&& token) {
    return asio::async_initiate<Token, void(Result<platform::ProcessEnd, std::string>)>(
        [executor, pid](auto handler) {
            std::thread([executor, pid, handler = std::move(handler)]() mutable {
                auto end = platform::wait_for_program(pid);
                auto target = asio::get_associated_executor(handler, executor);
                asio::post(target, [handler = std::move(handler), end = std::move(end)]() mutable {
                    std::move(handler)(std::move(end));
                });
            }).detach();
        },
        token);
}

}  // namespace

asio::awaitable<Result<int, std::string>> run_detached_process(const std::filesystem::path& program,
                                                               std::vector<std::string> args) {
    auto pid = platform::spawn_program(program, args, {.detached = true});
    if (!pid) co_return fail(std::move(pid).error());
    auto executor = co_await asio::this_coro::executor;
    auto end = co_await async_wait_for_program(executor, *pid, asio::use_awaitable);
    if (!end) co_return fail(std::move(end).error());
    co_return end->status;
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
    HttpUpdater(UpdaterSettings settings, session::HttpClient client, ProcessRunner run_process)
        : settings_(std::move(settings)), client_(std::move(client)), run_process_(std::move(run_process)) {}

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
                                                                             std::uint64_t limit,
                                                                             PieceCallback on_piece) override {
        auto bytes = std::make_shared<std::vector<std::uint8_t>>();
        auto too_large = std::make_shared<bool>(false);
        session::HttpRequest request;
        request.method = "GET";
        request.url = release.download_url;
        request.headers.push_back({"Accept", "application/octet-stream"});
        request.on_piece_with_head = [bytes, too_large, limit, on_piece](std::string_view piece,
                                                                         const session::HttpResponse& head) {
            // An error answer's body is not the installer.
            if (head.status < 200 || head.status > 299) return true;
            std::optional<std::uint64_t> announced = content_length(head);
            // Neither an announced nor a received size beyond the limit is read on.
            if ((announced && *announced > limit) || piece.size() > limit - bytes->size()) {
                *too_large = true;
                return false;
            }
            bytes->insert(bytes->end(), piece.begin(), piece.end());
            if (on_piece) on_piece(piece.size(), announced);
            return true;
        };
        auto reply = co_await client_.send(std::move(request));
        if (*too_large) {
            co_return fail(error_of(UpdaterError::Kind::Answer,
                                    "the installer is larger than " + std::to_string(limit) + " bytes"));
        }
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

    asio::awaitable<Result<void, UpdaterError>> install(const Release& release,
                                                        std::span<const std::uint8_t> bytes) override {
        if (!cu::verify_installer(settings_.pubkey, release.signature, bytes)) {
            co_return fail(error_of(UpdaterError::Kind::Signature, "the installer's signature does not hold"));
        }
        std::string base = (std::filesystem::temp_directory_path() / "corvane-update-XXXXXX").string();
        if (!::mkdtemp(base.data())) co_return fail(error_of(UpdaterError::Kind::Install, std::strerror(errno)));
        const std::filesystem::path folder(base);
        std::filesystem::path path = folder / installer_file_name(release.version);
        auto written = write_owner_only_executable(path, bytes);
        if (!written) {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
            co_return fail(error_of(UpdaterError::Kind::Install, written.error()));
        }
        std::vector<std::string> args;
        if (settings_.install_mode == "passive") {
            args = passive_install_arguments();
        } else if (settings_.install_mode == "quiet") {
            args = {"/S", "/UPDATE"};
        } else {
            args = {"/UPDATE"};
        }
        // Named before the co_await (GCC 12 destroys such temporaries twice).
        const ProcessRunner default_run = run_detached_process;
        const ProcessRunner& run = run_process_ ? run_process_ : default_run;
        auto ended = co_await run(path, std::move(args));
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        if (!ended) co_return fail(error_of(UpdaterError::Kind::Install, ended.error()));
        if (*ended != 0) {
            co_return fail(error_of(UpdaterError::Kind::Install, "the installer ended with status " +
                                                                     std::to_string(*ended)));
        }
        co_return Result<void, UpdaterError>();
    }

private:
    UpdaterSettings settings_;
    session::HttpClient client_;
    ProcessRunner run_process_;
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
                                                                  ProcessRunner run_process) {
    if (!is_http_address(fill_endpoint(settings.endpoint, settings.current_version))) {
        return fail(error_of(UpdaterError::Kind::Build, "the endpoint is not an http address"));
    }
    if (settings.pubkey.empty()) return fail(error_of(UpdaterError::Kind::Build, "no public key is configured"));
    auto client = session::HttpClient::build({.total_limit = settings.timeout});
    if (!client) return fail(error_of(UpdaterError::Kind::Build, client.error().detail));
    return std::shared_ptr<Updater>(
        std::make_shared<HttpUpdater>(std::move(settings), std::move(client).value(), std::move(run_process)));
}

}  // namespace corvane::shell::update
