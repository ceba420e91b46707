// The HTTP client: a curl multi handle driven by Asio on the executor that the
// client was built with.
//
// The multi handle is guarded by one mutex and used by whichever thread holds
// it: the awaiting task's thread hands its request to curl (which sends it
// there and then on a kept connection), and the thread of the executor that
// sees a socket become ready or the timer expire lets curl go on. Curl's
// socket callback says which directions to watch (one Asio registration per
// socket for as long as curl uses it; see Watch) and its timer callback when
// to call back (one Asio timer; "at once" is done before the mutex is
// released instead). Easy handles are pooled with the options that every
// request shares already set. A finished transfer's result is handed to
// the awaiting task on the same thread when that thread runs the task's
// executor, else posted to it; the caller's code never runs under the mutex
// (except a piece callback, which the request asks for). On a thread pool the
// descriptors and the timer belong to a context of the client's own, which
// one pool thread at a time runs while transfers are in flight (see Pump);
// a pool thread that starts a request while none runs it becomes that
// thread itself once its task has suspended.
#include "corvane/session/http.hpp"
#include "internal.hpp"

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/defer.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/generic/stream_protocol.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/container/small_vector.hpp>

#include <curl/curl.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace corvane::session {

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


// The process's open descriptors, in no particular order.
std::vector<int> open_descriptors() {
    std::vector<int> fds;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) return fds;
    int own = ::dirfd(dir);
    while (dirent* entry = ::readdir(dir)) {
        int fd = -1;
        std::string_view name(entry->d_name);
        auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), fd);
        if (ec == std::errc() && end == name.data() + name.size() && fd != own) fds.push_back(fd);
    }
    ::closedir(dir);
    std::sort(fds.begin(), fds.end());
    return fds;
}

// curl_multi_init opens a socket pair of its own (to wake a waiting multi
// handle) without close-on-exec and offers no hook for it; the sockets that
// appeared meanwhile are marked afterwards.
void mark_new_sockets_close_on_exec(const std::vector<int>& before) {
    for (int fd : open_descriptors()) {
        if (std::binary_search(before.begin(), before.end(), fd)) continue;
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISSOCK(info.st_mode)) continue;
        int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

// How many received bytes wait to be read on a socket (0 when unknown).
int unread_bytes(int fd) {
    int n = 0;
    return ::ioctl(fd, FIONREAD, &n) == 0 ? n : 0;
}

// The value of a Content-Length field, when it is one plain number.
std::optional<std::uint64_t> content_length(const HttpResponse& head) {
    const std::string* text = head.header("Content-Length");
    if (text == nullptr || text->empty()) return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (ec != std::errc() || end != text->data() + text->size()) return std::nullopt;
    return value;
}

// The thread of a client built without an executor. The thread holds the
// context too, so that a client whose last copy goes away on that very
// thread can leave it to finish by itself.
struct OwnThread {
    asio::io_context io{1};
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work{asio::make_work_guard(io)};
    std::thread thread;
};

// The sockets and timer of a client built on a thread pool. A pool's own
// reactor hands every readiness to the thread that takes it and wakes a
// second thread to go on watching, so each small answer costs a second
// thread's wake-up. Here one pool thread at a time watches the client's own
// context (the pump) while transfers are in flight, lets curl go on and
// resumes an awaiting task of the pool right there; it leaves the watching
// to another pool thread only when other transfers are still in flight or
// another caller needs it meanwhile.
struct Pump {
    asio::io_context io{1};
    asio::executor_work_guard<asio::io_context::executor_type> work{asio::make_work_guard(io)};
};

// How long a pump watches before it gives its pool thread back (and queues
// itself again), so that a pool that is being stopped is not held up.
constexpr std::chrono::milliseconds pump_turn{20};

// A pump only pays where the pool has threads to spare for the rest.
bool pumped_pool(const asio::any_io_executor& ex) {
    const auto* pool = ex.target<asio::thread_pool::executor_type>();
    return pool != nullptr && asio::query(*pool, asio::execution::occupancy) >= 2;
}

}  // namespace

const std::string* HttpResponse::header(std::string_view name) const {
    for (const auto& h : headers)
        if (ascii_iequal(h.name, name)) return &h.value;
    return nullptr;
}

class HttpClient::Engine : public std::enable_shared_from_this<Engine> {
public:
    explicit Engine(HttpClientOptions options) : options_(std::move(options)) {}

    ~Engine() {
        Completions done;
        {
            std::lock_guard lock(mutex_);
            cleanup(done);
        }
        deliver(done, false);
        timer_.reset();
        if (own_) {
            own_->work.reset();  // the context's run ends once the cancelled waits have been seen
            if (own_->thread.get_id() == std::this_thread::get_id()) {
                own_->thread.detach();  // the last copy went away on the client's own thread
            } else if (own_->thread.joinable()) {
                own_->thread.join();
            }
        }
    }

    Result<void, HttpError> start() {
        std::call_once(global_once, [] { global_result = curl_global_init(CURL_GLOBAL_DEFAULT); });
        if (global_result != CURLE_OK)
            return fail(HttpError{HttpError::Kind::Build, global_result, curl_easy_strerror(global_result)});
        if (options_.executor) {
            executor_ = options_.executor;
            io_executor_ = executor_;
            if (pumped_pool(executor_)) {
                pump_ = std::make_shared<Pump>();
                io_executor_ = pump_->io.get_executor();
            }
        } else {
            own_ = std::make_shared<OwnThread>();
            executor_ = own_->io.get_executor();
            io_executor_ = executor_;
        }
        timer_.emplace(io_executor_);
        std::vector<int> before = open_descriptors();
        multi_ = curl_multi_init();
        if (multi_ == nullptr) return fail(HttpError{HttpError::Kind::Build, 0, "curl_multi_init failed"});
        mark_new_sockets_close_on_exec(before);
        curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &Engine::on_socket);
        curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &Engine::on_timer);
        curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
        if (own_) own_->thread = std::thread([own = own_] { own->io.run(); });
        return {};
    }

    const HttpClientOptions& options() const { return options_; }

    // Hands the request to curl on the calling thread; the result goes to
    // caller, which is kept from running out of work meanwhile.
    struct Transfer;

    // A transfer for the request, made before the awaiting task suspends;
    // only the pointer travels on to submit().
    static std::unique_ptr<Transfer> prepare(HttpRequest request) {
        auto transfer = std::make_unique<Transfer>();
        transfer->request = std::move(request);
        return transfer;
    }

    void submit(std::unique_ptr<Transfer> transfer, asio::any_io_executor caller, ResultHandler handler) {
        // Constructed in place: the handler type of Boost 1.81 must not be
        // move-assigned (its move assignment copies itself without end).
        transfer->handler.emplace(std::move(handler));
        transfer->work = asio::prefer(caller, asio::execution::outstanding_work.tracked);
        Completions done;
        {
            std::lock_guard lock(mutex_);
            begin(std::move(transfer), done);
            // A task resumed by the pump that starts its next request leaves
            // the watching to that pump once the task has suspended. Any
            // other pool thread takes up the watching itself once the task
            // has suspended, rather than waking another thread for it.
            if (pump_ && !transfers_.empty() && !pump_watching_ && pump_thread_ != std::this_thread::get_id())
                start_pump(true);
        }
        // Not here: the awaiting task is still inside its own co_await.
        deliver(done, false);
    }

private:
    // A pooled easy handle and what its callbacks reach, which stays in
    // place for as long as the handle lives: only the transfer that uses
    // the handle changes from request to request.
    struct Handle {
        CURL* easy = nullptr;
        Transfer* transfer = nullptr;  // none while the handle is idle
        char error[CURL_ERROR_SIZE] = {};
        bool plain_get = true;  // the method options are a plain GET's
    };

public:
    struct Transfer {
        HttpRequest request;
        HttpResponse response;
        std::unique_ptr<Handle> handle;  // while the transfer has one
        std::string header_text;
        boost::container::small_vector<curl_slist, 4> header_lines;  // over header_text
        bool stopped_by_callback = false;
        bool too_large = false;
        bool head_done = false;  // the final answer's header block is complete
        std::uint64_t received = 0;
        asio::any_io_executor work;
        std::optional<ResultHandler> handler;  // set once, by submit()
    };

private:

    struct Completion {
        std::unique_ptr<Transfer> transfer;
        Result<HttpResponse, HttpError> result;
    };
    // Mostly one at a time.
    using Completions = boost::container::small_vector<Completion, 1>;

    // One registration with the reactor per socket, for as long as curl
    // uses it. A connection's readability is watched by a one-byte peek:
    // Asio tries that at once and otherwise leaves the registration as it
    // is, where a wait for readability would re-arm it (one epoll_ctl, and
    // with it a spurious writable report) on every wait. Other descriptors
    // (the resolver's) are waited on plainly.
    struct Watch {
        Watch(const asio::any_io_executor& ex, curl_socket_t fd) : descriptor(ex), socket(ex), fd(fd) {}
        asio::posix::stream_descriptor descriptor;      // not a connection
        asio::generic::stream_protocol::socket socket;  // a connection (TCP)
        curl_socket_t fd;
        bool connection = false;
        char peeked = 0;  // the peek's room; the byte stays curl's to read
        int wanted = 0;   // CURL_POLL_IN / OUT / INOUT
        bool reading = false, writing = false, removed = false;

        void release() {
            boost::system::error_code ec;
            if (connection) {
                socket.release(ec);
            } else {
                descriptor.release();
            }
        }
    };

    using Clock = std::chrono::steady_clock;

    // ---- handing results over (never under the mutex)

    // here: the result may run the awaiting task on this thread at once.
    static void deliver(Completions& done, bool here) {
        for (Completion& c : done) {
            asio::any_io_executor ex = std::move(c.transfer->work);
            auto resume = [h = std::move(*c.transfer->handler), r = std::move(c.result)]() mutable {
                std::move(h)(std::move(r));
            };
            c.transfer.reset();  // the request's body and callbacks go before the task resumes
            if (here) {
                asio::dispatch(ex, std::move(resume));
            } else {
                asio::post(ex, std::move(resume));
            }
        }
        done.clear();
    }

    // ---- transfers (all under the mutex)

    void begin(std::unique_ptr<Transfer> t, Completions& done) {
        if (multi_ == nullptr)
            return finish(std::move(t), fail(HttpError{HttpError::Kind::Aborted, 0, "the client is shut down"}), done);
        for (const auto& h : t->request.headers) {
            auto bad = [](std::string_view s) {
                return std::any_of(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
            };
            if (h.name.empty() || bad(h.name) || bad(h.value) || h.name.find(':') != std::string::npos)
                return finish(std::move(t),
                              fail(HttpError{HttpError::Kind::InvalidRequest, 0, "a header name or value cannot be sent"}),
                              done);
        }
        t->handle = idle_.empty() ? new_handle() : take_idle();
        if (!t->handle)
            return finish(std::move(t), fail(HttpError{HttpError::Kind::Build, 0, "curl_easy_init failed"}), done);
        Handle& handle = *t->handle;
        CURL* easy = handle.easy;
        Transfer* raw = t.get();
        handle.transfer = raw;
        handle.error[0] = '\0';
        const HttpRequest& r = raw->request;

        // Everything that differs between requests is set again here; the
        // rest stays as new_handle() set it.
        curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());

        bool with_body = r.send_body || !r.body.empty() || r.method == "POST" || r.method == "PUT" ||
                         r.method == "PATCH";
        // The header lines, one after the other in one text, and a list of
        // them for curl (which only reads it) over that text.
        bool has_content_type = false;
        std::size_t length = 0;
        for (const auto& h : r.headers) {
            has_content_type = has_content_type || ascii_iequal(h.name, "Content-Type");
            length += h.name.size() + h.value.size() + 3;
        }
        // curl would add a form content type of its own to a body.
        bool no_content_type = with_body && !has_content_type;
        std::string& text = raw->header_text;
        text.reserve(length + (no_content_type ? sizeof "Content-Type:" : 0));
        for (const auto& h : r.headers) {
            text += h.name;
            // "Name;" is curl's way of sending a header with an empty value.
            if (h.value.empty()) {
                text += ';';
            } else {
                text += ": ";
                text += h.value;
            }
            text += '\0';
        }
        if (no_content_type) text.append("Content-Type:", sizeof "Content-Type:");
        std::size_t lines = r.headers.size() + (no_content_type ? 1 : 0);
        raw->header_lines.resize(lines);
        for (std::size_t i = 0, at = 0; i < lines; ++i) {
            raw->header_lines[i].data = text.data() + at;
            raw->header_lines[i].next = i + 1 < lines ? &raw->header_lines[i + 1] : nullptr;
            at = text.find('\0', at) + 1;
        }
        // The method, from a plain GET (which clears what an earlier request
        // on this handle set: a body to post, a HEAD, an upload); a handle
        // whose last request was a plain GET is in that state already.
        bool plain_get = !with_body && r.method == "GET";
        if (!handle.plain_get) {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, nullptr);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{-1});
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, nullptr);
        }
        handle.plain_get = plain_get;
        if (!plain_get) {
            const char* custom = nullptr;
            if (with_body) {
                curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
                curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body.data());
                if (r.method != "POST") custom = r.method.c_str();
            } else if (r.method == "HEAD") {
                curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
            } else {
                custom = r.method.c_str();
            }
            if (custom != nullptr) curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, custom);
        }
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, lines == 0 ? nullptr : raw->header_lines.data());

        CURLMcode added = curl_multi_add_handle(multi_, easy);
        if (added != CURLM_OK)
            return finish(std::move(t), fail(HttpError{HttpError::Kind::Build, added, curl_multi_strerror(added)}), done);
        transfers_.emplace(easy, std::move(t));
        // Adding asked curl for an immediate call: the request goes out now,
        // from this thread.
        settle(done);
    }

    // A handle with the options that every request of this client shares.
    std::unique_ptr<Handle> new_handle() {
        CURL* easy = curl_easy_init();
        if (easy == nullptr) return nullptr;
        auto handle = std::make_unique<Handle>();
        handle->easy = easy;
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, handle->error);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, handle.get());
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, handle.get());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &Engine::open_socket);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &Engine::close_socket);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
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
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Engine::on_body);
        return handle;
    }

    std::unique_ptr<Handle> take_idle() {
        std::unique_ptr<Handle> handle = std::move(idle_.back());
        idle_.pop_back();
        return handle;
    }

    void release_easy(Transfer& t) {
        if (!t.handle) return;
        std::unique_ptr<Handle> handle = std::move(t.handle);
        handle->transfer = nullptr;
        if (multi_ != nullptr && idle_.size() < 16) {
            // Kept configured for the next request (begin() sets the rest
            // again); nothing of this transfer's stays reachable from it.
            curl_easy_setopt(handle->easy, CURLOPT_HTTPHEADER, nullptr);
            if (!handle->plain_get) curl_easy_setopt(handle->easy, CURLOPT_POSTFIELDS, nullptr);
            idle_.push_back(std::move(handle));
        } else {
            curl_easy_cleanup(handle->easy);
        }
    }

    void finish(std::unique_ptr<Transfer> t, Result<HttpResponse, HttpError> result, Completions& done) {
        release_easy(*t);
        done.push_back(Completion{std::move(t), std::move(result)});
    }

    void collect_done(Completions& done) {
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
                finish(std::move(t), std::move(response), done);
            } else {
                HttpError::Kind kind = t->too_large             ? HttpError::Kind::TooLarge
                                       : t->stopped_by_callback ? HttpError::Kind::Aborted
                                                                : kind_of(code);
                std::string detail = t->too_large ? "the answer is longer than the request allows"
                                     : t->handle && t->handle->error[0] != '\0' ? std::string(t->handle->error)
                                                           : std::string(curl_easy_strerror(code));
                HttpError e{kind, code, std::move(detail), t->head_done ? t->response.status : std::uint16_t{0}};
                finish(std::move(t), fail(std::move(e)), done);
            }
        }
    }

    static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
        Transfer* t = static_cast<Handle*>(user)->transfer;
        std::string_view line(data, size * count);
        if (line.starts_with("HTTP/")) {
            t->response.headers.clear();  // a new status block (100 Continue before the final answer)
            t->response.headers.reserve(8);
            t->head_done = false;
        } else if (line == "\r\n" || line == "\n") {
            if (!t->head_done && !end_of_head(*t)) return 0;  // stops the transfer
        } else if ((line.starts_with(" ") || line.starts_with("\t")) && !t->response.headers.empty()) {
            auto folded = trim_ows(line);
            if (!folded.empty()) t->response.headers.back().value += " " + std::string(folded);
        } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
            t->response.headers.push_back(
                {std::string(line.substr(0, colon)), std::string(trim_ows(line.substr(colon + 1)))});
        }
        return size * count;
    }

    // The end of a header block; for the final answer, its length is checked
    // against the request's bound and its body's room reserved. False stops
    // the transfer.
    static bool end_of_head(Transfer& t) {
        long status = 0;
        curl_easy_getinfo(t.handle->easy, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200) return true;  // an interim answer; the final one follows
        t.head_done = true;
        t.response.status = static_cast<std::uint16_t>(status);
        if (t.request.method == "HEAD" || status == 204 || status == 304) return true;
        auto length = content_length(t.response);
        if (!length) return true;
        if (t.request.max_body != 0 && *length > t.request.max_body) {
            t.too_large = true;
            return false;
        }
        bool collected = !t.request.on_piece && !t.request.on_piece_with_head;
        // A length beyond any bound is only a claim; the body grows as it comes.
        constexpr std::uint64_t reserve_limit = 64 * 1024 * 1024;
        if (collected && *length <= reserve_limit) t.response.body.reserve(static_cast<std::size_t>(*length));
        return true;
    }

    static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
        Transfer* t = static_cast<Handle*>(user)->transfer;
        std::string_view piece(data, size * count);
        t->received += piece.size();
        if (t->request.max_body != 0 && t->received > t->request.max_body) {
            t->too_large = true;
            return CURL_WRITEFUNC_ERROR;
        }
        if (t->request.on_piece_with_head) {
            if (t->response.status == 0) {
                long status = 0;
                curl_easy_getinfo(t->handle->easy, CURLINFO_RESPONSE_CODE, &status);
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

    // ---- letting curl go on (under the mutex)

    void drive(curl_socket_t fd, int events, Completions& done) {
        int running = 0;
        curl_multi_socket_action(multi_, fd, events, &running);
        settle(done);
    }

    // Gives curl the immediate calls it asked for, then gathers what ended.
    void settle(Completions& done) {
        int running = 0;
        for (int round = 0; kick_ && round < 16; ++round) {
            kick_ = false;
            curl_multi_socket_action(multi_, CURL_SOCKET_TIMEOUT, 0, &running);
        }
        if (kick_) {
            // Still asking after many rounds: let the others in first.
            kick_ = false;
            deadline_ = Clock::now();
            arm_timer();
        }
        collect_done(done);
    }

    // ---- sockets and the timer

    // Every connection curl opens is close-on-exec from the start, so that no
    // child process (the web view's among them) inherits it.
    static curl_socket_t open_socket(void* user, curlsocktype, curl_sockaddr* address) {
        auto* self = static_cast<Engine*>(user);
        int fd = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
        if (fd < 0) return CURL_SOCKET_BAD;
        self->forget(fd);  // a watch left under this number belonged to a descriptor closed elsewhere
        // The family of a stream socket, for its watch; -1 for any other kind.
        self->connections_[fd] = address->socktype == SOCK_STREAM ? address->family : -1;
        return fd;
    }

    // A connection's watch lives from curl's first interest in it to its
    // close, not only while a transfer uses it: a kept connection stays
    // registered with the reactor between requests.
    static int close_socket(void* user, curl_socket_t fd) {
        auto* self = static_cast<Engine*>(user);
        self->forget(fd);
        self->connections_.erase(fd);
        return ::close(fd);
    }

    static int on_socket(CURL*, curl_socket_t fd, int what, void* user, void*) {
        auto* self = static_cast<Engine*>(user);
        if (what == CURL_POLL_REMOVE) {
            if (self->connections_.contains(fd)) {
                // Pending waits find nothing wanted when they end, and are not renewed.
                if (auto it = self->watches_.find(fd); it != self->watches_.end()) it->second->wanted = 0;
            } else {
                // Not a connection (the resolver's own sockets): curl closes
                // it without telling, so the watch goes now.
                self->forget(fd);
            }
            return 0;
        }
        auto& watch = self->watches_[fd];
        if (!watch) {
            watch = std::make_shared<Watch>(self->io_executor_, fd);
            boost::system::error_code ec;
            auto connection = self->connections_.find(fd);
            if (connection != self->connections_.end() && connection->second >= 0) {
                watch->connection = true;
                watch->socket.assign(asio::generic::stream_protocol(connection->second, IPPROTO_TCP), fd, ec);
            } else {
                watch->descriptor.assign(fd, ec);
            }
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
        // The descriptor stays curl's; it closes it once we let go.
        it->second->release();
        watches_.erase(it);
    }

    void arm(const std::shared_ptr<Watch>& w) {
        if ((w->wanted & CURL_POLL_IN) != 0 && !w->reading) {
            w->reading = true;
            if (w->connection) {
                // Received bytes, the end of the stream or an error alike
                // mean there is something for curl to read.
                w->socket.async_receive(asio::buffer(&w->peeked, 1), asio::socket_base::message_peek,
                                        [weak = weak_from_this(), w](boost::system::error_code ec, std::size_t) {
                                            if (ec != asio::error::operation_aborted) ec = {};
                                            ready(weak, w, CURL_CSELECT_IN, ec);
                                        });
            } else {
                w->descriptor.async_wait(asio::posix::stream_descriptor::wait_read,
                                         [weak = weak_from_this(), w](boost::system::error_code ec) {
                                             ready(weak, w, CURL_CSELECT_IN, ec);
                                         });
            }
        }
        if ((w->wanted & CURL_POLL_OUT) != 0 && !w->writing) {
            w->writing = true;
            auto done = [weak = weak_from_this(), w](boost::system::error_code ec) {
                ready(weak, w, CURL_CSELECT_OUT, ec);
            };
            if (w->connection) {
                w->socket.async_wait(asio::socket_base::wait_write, std::move(done));
            } else {
                w->descriptor.async_wait(asio::posix::stream_descriptor::wait_write, std::move(done));
            }
        }
    }

    static void ready(const std::weak_ptr<Engine>& weak, const std::shared_ptr<Watch>& w, int direction,
                      boost::system::error_code ec) {
        std::shared_ptr<Engine> self = weak.lock();
        if (!self) return;
        Completions done;
        {
            std::lock_guard lock(self->mutex_);
            bool in = direction == CURL_CSELECT_IN;
            (in ? w->reading : w->writing) = false;
            if (ec || w->removed || self->multi_ == nullptr) return;
            if ((w->wanted & (in ? CURL_POLL_IN : CURL_POLL_OUT)) != 0) self->drive(w->fd, direction, done);
            // curl reads one buffer per call: while more has arrived already,
            // it goes on here rather than through another round of the reactor.
            for (int round = 0; in && round < 64 && !w->removed && (w->wanted & CURL_POLL_IN) != 0 &&
                                unread_bytes(w->fd) > 0;
                 ++round)
                self->drive(w->fd, direction, done);
            if (!w->removed) self->arm(w);
            self->before_delivery(done);
        }
        deliver(done, true);
    }

    static int on_timer(CURLM*, long timeout_ms, void* user) {
        auto* self = static_cast<Engine*>(user);
        if (timeout_ms < 0) {
            // A pending wait is left to run out; it finds no deadline.
            self->deadline_.reset();
            self->kick_ = false;
        } else if (timeout_ms == 0) {
            self->deadline_.reset();
            self->kick_ = true;  // done by settle() before the mutex is released
        } else {
            self->deadline_ = Clock::now() + std::chrono::milliseconds(timeout_ms);
            self->kick_ = false;
            // A wait that ends earlier is kept and moves on by itself;
            // re-arming (which cancels it) is only needed to come sooner.
            if (!self->waiting_ || *self->deadline_ < self->timer_->expiry()) self->arm_timer();
        }
        return 0;
    }

    void arm_timer() {
        waiting_ = true;
        std::uint64_t generation = ++timer_generation_;
        timer_->expires_at(*deadline_);
        timer_->async_wait([weak = weak_from_this(), generation](boost::system::error_code ec) {
            if (ec) return;
            std::shared_ptr<Engine> self = weak.lock();
            if (!self) return;
            Completions done;
            {
                std::lock_guard lock(self->mutex_);
                if (generation != self->timer_generation_ || self->multi_ == nullptr) return;
                self->waiting_ = false;
                if (!self->deadline_) return;
                if (Clock::now() < *self->deadline_) {
                    self->arm_timer();
                    return;
                }
                self->deadline_.reset();
                self->drive(CURL_SOCKET_TIMEOUT, 0, done);
                self->before_delivery(done);
            }
            deliver(done, true);
        });
    }

    // ---- the pump (state under the mutex)

    // Queues a pump on the pool; any pump already there gives way to it.
    // here: as a continuation of this thread's current work (a pool thread
    // then runs it next itself; any other thread queues it like a post).
    void start_pump(bool here) {
        pump_watching_ = true;
        pump_thread_ = {};
        std::uint64_t generation = ++pump_generation_;
        auto run = [weak = weak_from_this(), pump = pump_, generation] { run_pump(weak, pump, generation); };
        if (here) {
            asio::defer(executor_, std::move(run));
        } else {
            asio::post(executor_, std::move(run));
        }
    }

    // On the pump's thread, before results resume their tasks there: while
    // other transfers are in flight (or more than one task resumes here),
    // another pool thread takes over the watching; else this thread takes
    // it up again once the task has suspended (or leaves off when nothing
    // is in flight).
    void before_delivery(const Completions& done) {
        if (!pump_ || done.empty() || pump_thread_ != std::this_thread::get_id()) return;
        if (!transfers_.empty() || done.size() > 1) {
            start_pump(false);
        } else {
            pump_watching_ = false;  // this thread stays the pump's: a request started here is watched by it
        }
    }

    static void run_pump(const std::weak_ptr<Engine>& weak, const std::shared_ptr<Pump>& pump,
                         std::uint64_t generation) {
        for (;;) {
            {
                std::shared_ptr<Engine> self = weak.lock();
                if (!self) return;
                std::lock_guard lock(self->mutex_);
                if (generation != self->pump_generation_ || self->multi_ == nullptr) return;
                if (self->transfers_.empty()) {
                    self->pump_watching_ = false;
                    self->pump_thread_ = {};
                    return;
                }
                self->pump_watching_ = true;
                self->pump_thread_ = std::this_thread::get_id();
            }
            if (pump->io.run_one_for(pump_turn) == 0) {
                // Nothing happened for a while: the thread goes back to the
                // pool, and the pump queues itself behind the pool's other work.
                std::shared_ptr<Engine> self = weak.lock();
                if (!self) return;
                std::lock_guard lock(self->mutex_);
                if (generation != self->pump_generation_ || self->multi_ == nullptr) return;
                self->pump_thread_ = {};
                asio::post(self->executor_, [weak, pump, generation] { run_pump(weak, pump, generation); });
                return;
            }
        }
    }

    // ---- shutting down (under the mutex, from the destructor)

    void cleanup(Completions& done) {
        if (multi_ == nullptr) return;
        curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, nullptr);
        curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, nullptr);
        auto transfers = std::move(transfers_);
        transfers_.clear();
        for (auto& [easy, t] : transfers) {
            curl_multi_remove_handle(multi_, easy);
            finish(std::move(t), fail(HttpError{HttpError::Kind::Aborted, 0, "the client is shut down"}), done);
        }
        for (auto& [fd, w] : watches_) {
            w->removed = true;
            w->release();
        }
        watches_.clear();
        if (timer_) timer_->cancel();
        deadline_.reset();
        CURLM* multi = std::exchange(multi_, nullptr);
        for (auto& handle : idle_) curl_easy_cleanup(handle->easy);
        idle_.clear();
        curl_multi_cleanup(multi);
    }

    HttpClientOptions options_;
    std::shared_ptr<OwnThread> own_;  // first in, last out: the context outlives the timer
    std::shared_ptr<Pump> pump_;      // likewise; a running pump holds it too
    asio::any_io_executor executor_;     // where the client was built
    asio::any_io_executor io_executor_;  // where its sockets and timer are watched
    std::mutex mutex_;
    // Everything below is guarded by mutex_.
    std::optional<asio::steady_timer> timer_;
    std::optional<Clock::time_point> deadline_;  // when curl wants its timeout call
    bool waiting_ = false;                       // a timer wait is pending
    bool kick_ = false;                          // curl wants its timeout call at once
    std::uint64_t timer_generation_ = 0;
    CURLM* multi_ = nullptr;
    std::unordered_map<curl_socket_t, std::shared_ptr<Watch>> watches_;
    std::unordered_map<curl_socket_t, int> connections_;  // opened by open_socket, not closed yet (family)
    std::unordered_map<CURL*, std::unique_ptr<Transfer>> transfers_;
    std::vector<std::unique_ptr<Handle>> idle_;
    bool pump_watching_ = false;       // a pump watches, or is queued to
    std::thread::id pump_thread_;      // the pool thread that runs the pump now
    std::uint64_t pump_generation_ = 0;  // only the latest pump goes on
};

Result<HttpClient, HttpError> HttpClient::build(HttpClientOptions options) {
    auto engine = std::make_shared<Engine>(options);
    if (auto started = engine->start(); !started) return fail(std::move(started).error());
    return HttpClient(std::move(engine));
}

namespace {

// Hands the request to the engine once the awaiting task has suspended. It
// keeps the engine alive until the answer has been handed over: the
// initiation stays in the suspended frame until the task resumes.
struct SendInitiation {
    std::shared_ptr<HttpClient::Engine> engine;

    template <class Handler>
    void operator()(Handler&& handler, std::unique_ptr<HttpClient::Engine::Transfer> transfer) const {
        asio::any_io_executor caller = asio::get_associated_executor(handler);
        engine->submit(std::move(transfer), std::move(caller), ResultHandler(std::forward<Handler>(handler)));
    }
};

}  // namespace

// Not a coroutine itself: the awaitable that async_initiate makes is the
// request's only frame.
asio::awaitable<Result<HttpResponse, HttpError>> HttpClient::send(HttpRequest request) const {
    return asio::async_initiate<const asio::use_awaitable_t<>&, void(Result<HttpResponse, HttpError>)>(
        SendInitiation{engine_}, asio::use_awaitable, Engine::prepare(std::move(request)));
}

const HttpClientOptions& HttpClient::options() const { return engine_->options(); }

Result<HttpClient, SessionError> build_http_client(asio::any_io_executor executor) {
    auto built = HttpClient::build(HttpClientOptions{std::chrono::seconds(30), false, std::move(executor)});
    if (!built) return fail(SessionError::network(std::move(built).error()));
    return std::move(built).value();
}

}  // namespace corvane::session
