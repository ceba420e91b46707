#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the tests and the benchmark:
// keep-alive, Content-Length bodies, "Expect: 100-continue", and a handler
// per request that runs on one of the server's own threads (it may block, so
// a test can hold answers back until several requests have arrived).
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace corvane::testing {

struct TestRequest {
    std::string method;
    std::string target;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header of that name (ASCII case ignored), or null.
    const std::string* header(std::string_view name) const;
    // Decoded pairs of an application/x-www-form-urlencoded body.
    std::vector<std::pair<std::string, std::string>> form() const;
};

struct TestResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // Waits this long (without blocking a thread) before answering.
    std::chrono::milliseconds delay{0};
    // The Content-Length to announce instead of the body's own; when the
    // body is shorter, the connection is closed after it (a broken answer).
    std::optional<std::uint64_t> announced_length;
    // No Content-Length at all: the body ends where the connection closes.
    bool close_delimited = false;

    static TestResponse json(int status, std::string body);
};

class TestServer {
public:
    using Handler = std::function<TestResponse(const TestRequest&)>;

    explicit TestServer(Handler handler, unsigned threads = 16);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string base_url() const;

    int connections() const { return connections_.load(); }
    std::vector<TestRequest> requests() const;
    // Requests whose target starts with the prefix.
    int count(std::string_view target_prefix) const;

private:
    void accept_loop();

    Handler handler_;
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::uint16_t port_ = 0;
    std::vector<std::thread> threads_;
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::vector<TestRequest> requests_;
};

}  // namespace corvane::testing
