/*
 * Runs an HTTP/1.1 server on Boost.Asio coroutines inside the test process. The constructor binds
 * a loopback port, queues the accept loop and then starts the threads that run it; each accepted
 * connection gets its own coroutine. That coroutine loops over one buffer: read the head, read the
 * body, record the request, call the handler, write the answer. The request log is shared between
 * the server threads and the test, so it is read and written under the mutex, while the connection
 * counter is atomic.
 */
#include "test_server.hpp"

#include <fcntl.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include <memory>

namespace corvane::testing {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

bool iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The casts to unsigned char matter: std::tolower is undefined for negative values, which a
    // plain char can hold for bytes above 127.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Turns '+' into a space and %XX into one byte, so "a%20b+c" becomes "a b c". An escape needs two
// characters after the '%'; in "5%4" there is only one, so the '%' is copied as it stands.
std::string form_decode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The phrase is only for the status line. A code outside this table still goes out with its
// number, followed by the word "Status".
std::string_view reason(int status) {
    switch (status) {
        case 100: return "Continue";
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 302: return "Found";
        case 304: return "Not Modified";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

}  // namespace

// The pointer refers into this request's own headers, so it is valid only while the request lives
// and its header list is unchanged.
const std::string* TestRequest::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (iequal(n, name)) return &v;
    return nullptr;
}

// Splits on '&' and '=' first and decodes afterwards, so an encoded %26 or %3D inside a value does
// not split it. "a=1&b" gives ("a", "1") and ("b", ""); order and duplicate names are kept, and a
// trailing '&' adds no pair.
std::vector<std::pair<std::string, std::string>> TestRequest::form() const {
    std::vector<std::pair<std::string, std::string>> out;
    std::string_view rest = body;
    while (!rest.empty()) {
        auto amp = rest.find('&');
        auto piece = rest.substr(0, amp);
        auto eq = piece.find('=');
        out.emplace_back(form_decode(piece.substr(0, eq)),
                         eq == std::string_view::npos ? "" : form_decode(piece.substr(eq + 1)));
        if (amp == std::string_view::npos) break;
        rest.remove_prefix(amp + 1);
    }
    return out;
}

// The body is sent as given, without a check that it is JSON. Delay, announced length and close
// mode keep their defaults and can be set on the result.
TestResponse TestResponse::json(int status, std::string body) {
    TestResponse r;
    r.status = status;
    r.headers.emplace_back("Content-Type", "application/json");
    r.body = std::move(body);
    return r;
}

TestServer::TestServer(Handler handler, unsigned threads)
    : handler_(std::move(handler)), acceptor_(io_, tcp::endpoint(asio::ip::address_v4::loopback(), 0)) {
    // Binding to port 0 lets the system pick a free port, so servers can run side by side; the
    // real number is known only after the bind.
    port_ = acceptor_.local_endpoint().port();
    // The server lives in the tests' process: its descriptors must not show
    // up in the children that the tests start to look for inherited ones.
    ::fcntl(acceptor_.native_handle(), F_SETFD, FD_CLOEXEC);
    // Queued before the threads start: io_context::run() returns as soon as there is no work, and
    // the pending accept is what keeps the threads running.
    accept_loop();
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { io_.run(); });
}

TestServer::~TestServer() {
    // stop() makes each run() return without waiting for open connections, but a handler that is
    // already running must return before its thread can be joined. Release a blocked handler
    // before the server is destroyed.
    io_.stop();
    for (auto& t : threads_) t.join();
}

std::string TestServer::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

// Returns a copy taken under the lock, so the caller can walk it while further requests arrive.
std::vector<TestRequest> TestServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// The target includes the query string, and the match is a plain prefix: "/a" counts "/a?x=1" and
// also "/abc".
int TestServer::count(std::string_view prefix) const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& r : requests_) n += r.target.starts_with(prefix) ? 1 : 0;
    return n;
}

void TestServer::accept_loop() {
    asio::co_spawn(
        io_,
        [this]() -> asio::awaitable<void> {
            while (true) {
                boost::system::error_code ec;
                tcp::socket socket = co_await acceptor_.async_accept(asio::redirect_error(asio::use_awaitable, ec));
                // An accept error ends only this loop; connections already accepted have their own
                // coroutines.
                if (ec) co_return;
                ::fcntl(socket.native_handle(), F_SETFD, FD_CLOEXEC);
                // Counts connections, not requests: three requests over one kept-alive connection
                // add 1 here and 3 to the log.
                ++connections_;
                asio::co_spawn(
                    io_,
                    [this, s = std::make_shared<tcp::socket>(std::move(socket))]() -> asio::awaitable<void> {
                        // Lives as long as the connection, because a read can deliver bytes beyond
                        // the current request; they stay here for the next pass.
                        std::string buffer;
                        boost::system::error_code ec;
                        while (true) {
                            std::size_t end;
                            while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
                                char chunk[65536];
                                std::size_t n = co_await s->async_read_some(
                                    asio::buffer(chunk), asio::redirect_error(asio::use_awaitable, ec));
                                if (ec || n == 0) co_return;
                                buffer.append(chunk, n);
                            }
                            TestRequest request;
                            std::string_view head(buffer.data(), end);
                            std::size_t line_end = head.find("\r\n");
                            std::string_view line = head.substr(0, line_end);
                            // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target
                            // starts at 4 and is 6 - 3 - 1 = 2 characters long.
                            auto sp1 = line.find(' ');
                            auto sp2 = line.find(' ', sp1 + 1);
                            request.method = std::string(line.substr(0, sp1));
                            request.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
                            std::string_view rest =
                                line_end == std::string_view::npos ? std::string_view() : head.substr(line_end + 2);
                            while (!rest.empty()) {
                                auto e = rest.find("\r\n");
                                auto h = rest.substr(0, e);
                                auto colon = h.find(':');
                                if (colon != std::string_view::npos)
                                    request.headers.emplace_back(std::string(h.substr(0, colon)),
                                                                 std::string(trim(h.substr(colon + 1))));
                                if (e == std::string_view::npos) break;
                                rest.remove_prefix(e + 2);
                            }
                            // The views above point into the buffer, so the head, with its 4-byte
                            // blank-line ending, may be dropped only after everything needed has
                            // been copied out.
                            buffer.erase(0, end + 4);
                            std::size_t length = 0;
                            if (auto* cl = request.header("Content-Length")) length = std::stoul(*cl);
                            // A client that sent this header may hold its body back until told to
                            // go on. The interim answer is skipped when the whole body is already
                            // in the buffer.
                            if (auto* expect = request.header("Expect"); expect && iequal(*expect, "100-continue") &&
                                                                         buffer.size() < length) {
                                static const std::string cont = "HTTP/1.1 100 Continue\r\n\r\n";
                                co_await asio::async_write(*s, asio::buffer(cont),
                                                           asio::redirect_error(asio::use_awaitable, ec));
                                if (ec) co_return;
                            }
                            if (buffer.size() < length) {
                                // With a length of 10 and 4 bytes present, the buffer grows to 10
                                // and exactly 6 more are read in behind the first 4.
                                std::size_t have = buffer.size();
                                buffer.resize(length);
                                co_await asio::async_read(*s, asio::buffer(buffer.data() + have, length - have),
                                                          asio::redirect_error(asio::use_awaitable, ec));
                                if (ec) co_return;
                            }
                            request.body = buffer.substr(0, length);
                            buffer.erase(0, length);
                            {
                                // Logged before the handler runs, so a test can see a request
                                // whose answer is still held back. The lock ends with this block;
                                // otherwise a blocking handler would stall the log for everyone.
                                std::lock_guard lock(mutex_);
                                requests_.push_back(request);
                            }
                            // Handlers for different connections can run at the same time on
                            // different threads, so state they share needs its own protection.
                            TestResponse response = handler_(request);
                            if (response.delay.count() > 0) {
                                asio::steady_timer timer(s->get_executor(), response.delay);
                                co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
                            }
                            std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " +
                                              std::string(reason(response.status)) + "\r\n";
                            for (const auto& [n, v] : response.headers) out += n + ": " + v + "\r\n";
                            bool no_body = response.status == 204 || response.status == 304;
                            // With a 3-byte body and an announced length of 10, the header says
                            // 10, 3 bytes follow, and the check after the write closes the
                            // connection, so the client sees a truncated body.
                            std::uint64_t announced = response.announced_length.value_or(response.body.size());
                            if (!no_body && !response.close_delimited)
                                out += "Content-Length: " + std::to_string(announced) + "\r\n";
                            out += "\r\n";
                            if (!no_body) out += response.body;
                            co_await asio::async_write(*s, asio::buffer(out),
                                                       asio::redirect_error(asio::use_awaitable, ec));
                            if (ec) co_return;
                            if (response.close_delimited || (!no_body && announced > response.body.size())) {
                                s->shutdown(tcp::socket::shutdown_both, ec);
                                co_return;
                            }
                            // Without this header the loop continues and the same connection
                            // serves the next request.
                            if (auto* c = request.header("Connection"); c && iequal(*c, "close")) co_return;
                        }
                    },
                    asio::detached);
            }
        },
        asio::detached);
}

}  // namespace corvane::testing
