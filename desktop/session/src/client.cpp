// The HTTP client: a curl multi handle driven by Asio on a thread of its own.
//
// All curl calls happen on the engine's thread. A request is posted there,
// becomes one easy handle in the multi handle, and its sockets are watched by
// Asio descriptors (curl's socket callback says which directions it wants)
// and its time-outs by one Asio timer (curl's timer callback). When curl
// reports the transfer done, the result is posted to the executor of the
// awaiting task, so the engine's thread never runs the caller's code (except
// a piece callback, which the request asks for).
#include "corvane/session/http.hpp"
#include "internal.hpp"

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <curl/curl.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

namespace corvane::session {

namespace {

// curl creates its connections through this, close-on-exec, so that no
// program the process starts inherits a connection to the server.
curl_socket_t open_cloexec_socket(void*, curlsocktype, curl_sockaddr* address) {
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// The descriptors this process has open now.
std::set<int> open_descriptors() {
    std::set<int> fds;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9') fds.insert(std::atoi(entry->d_name));
        }
        fds.erase(::dirfd(dir));  // the listing's own descriptor
        ::closedir(dir);
    }
    return fds;
}

// Runs make and marks close-on-exec the descriptors that appeared meanwhile:
// curl's multi handle makes a socket pair of its own that no option reaches.
template <class F>
auto with_cloexec_descriptors(F make) {
    std::set<int> before = open_descriptors();
    auto made = make();
    for (int fd : open_descriptors()) {
        if (!before.contains(fd)) {
            int flags = ::fcntl(fd, F_GETFD);
            if (flags >= 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
        }
    }
    return made;
}

}  // namespace

namespace {

using ResultHandler = asio::any_completion_handler<void(Result<HttpResponse, HttpError>)>;

std::string_view trim_ows(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

HttpError::Kind kind_of(CURLcode code) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT: return HttpError::Kind::Timeout;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS: return HttpError::Kind::Connect;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
        case CURLE_BAD_FUNCTION_ARGUMENT: return HttpError::Kind::InvalidRequest;
        default: return HttpError::Kind::Transfer;
    }
}

std::once_flag global_once;
CURLcode global_result = CURLE_OK;

}  // namespace

const std::string* HttpResponse::header(std::string_view name) const {
    for (const auto& h : headers)
        if (ascii_iequal(h.name, name)) return &h.value;
    return nullptr;
}

class HttpClient::Engine {
public:
    explicit Engine(HttpClientOptions options) : options_(options), work_(asio::make_work_guard(io_)) {}

    ~Engine() {
        if (!thread_.joinable()) {
            cleanup();
            return;
        }
        asio::post(io_, [this] {
            cleanup();
            work_.reset();
            io_.stop();
        });
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();  // the last copy went away on the engine's own thread
        } else {
            thread_.join();
        }
    }

    Result<void, HttpError> start() {
        std::call_once(global_once, [] { global_result = curl_global_init(CURL_GLOBAL_DEFAULT); });
        if (global_result != CURLE_OK)
            return fail(HttpError{HttpError::Kind::Build, global_result, curl_easy_strerror(global_result)});
        multi_ = with_cloexec_descriptors([] { return curl_multi_init(); });
        if (multi_ == nullptr) return fail(HttpError{HttpError::Kind::Build, 0, "curl_multi_init failed"});
        curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &Engine::on_socket);
        curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &Engine::on_timer);
        curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
        thread_ = std::thread([this] { io_.run(); });
        return {};
    }

    const HttpClientOptions& options() const { return options_; }

    // The result is posted to caller, which is kept from running out of work
    // meanwhile.
    void submit(HttpRequest request, asio::any_io_executor caller, ResultHandler handler) {
        // Constructed in place: the handler type of Boost 1.81 must not be
        // move-assigned (its move assignment copies itself without end).
        auto transfer = std::make_unique<Transfer>(std::move(handler));
        transfer->request = std::move(request);
        transfer->work = asio::prefer(caller, asio::execution::outstanding_work.tracked);
        asio::post(io_, [this, t = std::move(transfer)]() mutable { begin(std::move(t)); });
    }

private:
    struct Transfer {
        explicit Transfer(ResultHandler h) : handler(std::move(h)) {}
        HttpRequest request;
        HttpResponse response;
        CURL* easy = nullptr;
        curl_slist* headers = nullptr;
        char error[CURL_ERROR_SIZE] = {};
        bool stopped_by_callback = false;
        asio::any_io_executor work;
        ResultHandler handler;
    };

    struct Watch {
        Watch(asio::io_context& io, curl_socket_t fd) : descriptor(io), fd(fd) {}
        asio::posix::stream_descriptor descriptor;
        curl_socket_t fd;
        int wanted = 0;  // CURL_POLL_IN / OUT / INOUT
        bool reading = false, writing = false, removed = false;
    };

    // ---- transfers

    void begin(std::unique_ptr<Transfer> t) {
        if (multi_ == nullptr) return finish(std::move(t), fail(HttpError{HttpError::Kind::Aborted, 0, "the client is shut down"}));
        for (const auto& h : t->request.headers) {
            auto bad = [](std::string_view s) {
                return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
            };
            if (h.name.empty() || bad(h.name) || bad(h.value) || h.name.find(':') != std::string::npos)
                return finish(std::move(t), fail(HttpError{HttpError::Kind::InvalidRequest, 0,
                                                           "a header name or value cannot be sent"}));
        }
        CURL* easy = idle_.empty() ? curl_easy_init() : take_idle();
        if (easy == nullptr)
            return finish(std::move(t), fail(HttpError{HttpError::Kind::Build, 0, "curl_easy_init failed"}));
        t->easy = easy;
        Transfer* raw = t.get();
        const HttpRequest& r = raw->request;

        curl_easy_setopt(easy, CURLOPT_PRIVATE, raw);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, raw->error);
        curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &open_cloexec_socket);
        if (options_.follow_redirects) {
            curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
            curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        } else {
            curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
        }
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.total_limit.count()));
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Engine::on_header);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, raw);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Engine::on_body);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, raw);

        bool with_body = r.send_body || !r.body.empty() || r.method == "POST" || r.method == "PUT" ||
                         r.method == "PATCH";
        bool has_content_type = false;
        for (const auto& h : r.headers) {
            has_content_type = has_content_type || ascii_iequal(h.name, "Content-Type");
            // "Name;" is curl's way of sending a header with an empty value.
            std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + h.value;
            raw->headers = curl_slist_append(raw->headers, line.c_str());
        }
        if (with_body) {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.data());
            // curl would add a form content type of its own.
            if (!has_content_type) raw->headers = curl_slist_append(raw->headers, "Content-Type:");
            if (r.method != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.method.c_str());
        } else if (r.method == "GET") {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        } else if (r.method == "HEAD") {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.method.c_str());
        }
        if (raw->headers != nullptr) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, raw->headers);

        CURLMcode added = curl_multi_add_handle(multi_, easy);
        if (added != CURLM_OK) {
            return finish(std::move(t), fail(HttpError{HttpError::Kind::Build, added, curl_multi_strerror(added)}));
        }
        transfers_.emplace(easy, std::move(t));
    }

    CURL* take_idle() {
        CURL* easy = idle_.back();
        idle_.pop_back();
        return easy;
    }

    void release_easy(Transfer& t) {
        if (t.headers != nullptr) curl_slist_free_all(t.headers), t.headers = nullptr;
        if (t.easy == nullptr) return;
        if (multi_ != nullptr && idle_.size() < 16) {
            curl_easy_reset(t.easy);
            idle_.push_back(t.easy);
        } else {
            curl_easy_cleanup(t.easy);
        }
        t.easy = nullptr;
    }

    void finish(std::unique_ptr<Transfer> t, Result<HttpResponse, HttpError> result) {
        release_easy(*t);
        auto ex = std::move(t->work);
        asio::post(ex, [h = std::move(t->handler), r = std::move(result)]() mutable { std::move(h)(std::move(r)); });
    }

    void collect_done() {
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* easy = msg->easy_handle;
            CURLcode code = msg->data.result;
            curl_multi_remove_handle(multi_, easy);
            auto it = transfers_.find(easy);
            if (it == transfers_.end()) continue;
            std::unique_ptr<Transfer> t = std::move(it->second);
            transfers_.erase(it);
            if (code == CURLE_OK) {
                long status = 0;
                curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
                t->response.status = static_cast<std::uint16_t>(status);
                HttpResponse response = std::move(t->response);
                finish(std::move(t), std::move(response));
            } else {
                HttpError e{t->stopped_by_callback ? HttpError::Kind::Aborted : kind_of(code), code,
                            t->error[0] != '\0' ? t->error : curl_easy_strerror(code)};
                finish(std::move(t), fail(std::move(e)));
            }
        }
    }

    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        std::string_view line(data, size * count);
        if (line.starts_with("HTTP/")) {
            t->response.headers.clear();  // a new status block (100 Continue before the final answer)
        } else if ((line.starts_with(" ") || line.starts_with("\t")) && !t->response.headers.empty()) {
            auto folded = trim_ows(line);
            if (!folded.empty()) t->response.headers.back().value += " " + std::string(folded);
        } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
            t->response.headers.push_back(
                {std::string(line.substr(0, colon)), std::string(trim_ows(line.substr(colon + 1)))});
        }
        return size * count;
    }

    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
        auto* t = static_cast<Transfer*>(user);
        std::string_view piece(data, size * count);
        if (t->request.on_piece_with_head) {
            if (t->response.status == 0) {
                long status = 0;
                curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
                t->response.status = static_cast<std::uint16_t>(status);
            }
            if (!t->request.on_piece_with_head(piece, t->response)) {
                t->stopped_by_callback = true;
                return CURL_WRITEFUNC_ERROR;
            }
        } else if (t->request.on_piece) {
            if (!t->request.on_piece(piece)) {
                t->stopped_by_callback = true;
                return CURL_WRITEFUNC_ERROR;
            }
        } else {
            t->response.body.append(piece);
        }
        return piece.size();
    }

    // ---- sockets and the timer

    static int on_socket(CURL*, curl_socket_t fd, int what, void* user, void*) {
        auto* self = static_cast<Engine*>(user);
        if (what == CURL_POLL_REMOVE) {
            self->forget(fd);
            return 0;
        }
        auto& watch = self->watches_[fd];
        if (!watch) {
            watch = std::make_shared<Watch>(self->io_, fd);
            boost::system::error_code ec;
            watch->descriptor.assign(fd, ec);
            if (ec) {
                self->watches_.erase(fd);
                return -1;  // curl fails the transfer
            }
        }
        watch->wanted = what;
        self->arm(watch);
        return 0;
    }

    void forget(curl_socket_t fd) {
        auto it = watches_.find(fd);
        if (it == watches_.end()) return;
        it->second->removed = true;
        // curl owns the descriptor and closes it itself.
        it->second->descriptor.release();
        watches_.erase(it);
    }

    void arm(const std::shared_ptr<Watch>& w) {
        if ((w->wanted & CURL_POLL_IN) != 0 && !w->reading) {
            w->reading = true;
            w->descriptor.async_wait(asio::posix::stream_descriptor::wait_read,
                                     [this, w](boost::system::error_code ec) {
                                         w->reading = false;
                                         if (ec || w->removed || (w->wanted & CURL_POLL_IN) == 0) return;
                                         act(w, CURL_CSELECT_IN);
                                     });
        }
        if ((w->wanted & CURL_POLL_OUT) != 0 && !w->writing) {
            w->writing = true;
            w->descriptor.async_wait(asio::posix::stream_descriptor::wait_write,
                                     [this, w](boost::system::error_code ec) {
                                         w->writing = false;
                                         if (ec || w->removed || (w->wanted & CURL_POLL_OUT) == 0) return;
                                         act(w, CURL_CSELECT_OUT);
                                     });
        }
    }

    void act(const std::shared_ptr<Watch>& w, int direction) {
        int running = 0;
        curl_multi_socket_action(multi_, w->fd, direction, &running);
        collect_done();
        if (!w->removed) arm(w);
    }

    static int on_timer(CURLM*, long timeout_ms, void* user) {
        auto* self = static_cast<Engine*>(user);
        if (timeout_ms < 0) {
            self->timer_.cancel();
            return 0;
        }
        self->timer_.expires_after(std::chrono::milliseconds(timeout_ms));
        self->timer_.async_wait([self](boost::system::error_code ec) {
            if (ec) return;
            int running = 0;
            curl_multi_socket_action(self->multi_, CURL_SOCKET_TIMEOUT, 0, &running);
            self->collect_done();
        });
        return 0;
    }

    // ---- shutting down (on the engine's thread, or with no thread at all)

    void cleanup() {
        if (multi_ == nullptr) return;
        auto transfers = std::move(transfers_);
        transfers_.clear();
        for (auto& [easy, t] : transfers) {
            curl_multi_remove_handle(multi_, easy);
            finish(std::move(t), fail(HttpError{HttpError::Kind::Aborted, 0, "the client is shut down"}));
        }
        for (auto& [fd, w] : watches_) {
            w->removed = true;
            w->descriptor.release();
        }
        watches_.clear();
        timer_.cancel();
        CURLM* multi = std::exchange(multi_, nullptr);
        for (CURL* easy : idle_) curl_easy_cleanup(easy);
        idle_.clear();
        curl_multi_cleanup(multi);
    }

    HttpClientOptions options_;
    asio::io_context io_{1};
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    asio::steady_timer timer_{io_};
    std::thread thread_;
    CURLM* multi_ = nullptr;
    std::unordered_map<curl_socket_t, std::shared_ptr<Watch>> watches_;
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> transfers_;
    std::vector<CURL*> idle_;
};

Result<HttpClient, HttpError> HttpClient::build(HttpClientOptions options) {
    auto engine = std::make_shared<Engine>(options);
    if (auto started = engine->start(); !started) return fail(std::move(started).error());
    return HttpClient(std::move(engine));
}

asio::awaitable<Result<HttpResponse, HttpError>> HttpClient::send(HttpRequest request) const {
    // Keeps the engine alive for the whole request, whatever happens to this copy.
    std::shared_ptr<Engine> engine = engine_;
    // GCC 12 may destroy a temporary of a co_await expression twice; the
    // initiation is therefore a named object holding nothing with a
    // destructor of its own (the engine is kept alive by the local above),
    // and the awaiting task's executor is taken from the handler.
    Engine* raw = engine.get();
    auto initiation = [raw](auto handler, HttpRequest r) {
        asio::any_io_executor caller = asio::get_associated_executor(handler);
        raw->submit(std::move(r), std::move(caller), ResultHandler(std::move(handler)));
    };
    co_return co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(Result<HttpResponse, HttpError>)>(
        initiation, asio::use_awaitable, std::move(request));
}

const HttpClientOptions& HttpClient::options() const { return engine_->options(); }

Result<HttpClient, SessionError> build_http_client() {
    auto built = HttpClient::build(HttpClientOptions{std::chrono::seconds(30)});
    if (!built) return fail(SessionError::network(std::move(built).error()));
    return std::move(built).value();
}

}  // namespace corvane::session
