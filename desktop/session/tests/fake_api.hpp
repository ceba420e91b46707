#pragma once
// A Corvane server in miniature for the session's tests: a token endpoint
// that hands out numbered token pairs ("a1"/"r1", "a2"/"r2", ...) for the
// current refresh token, an API that accepts only the current access token,
// and a session whose credential store lives in memory.
#include "helpers.hpp"
#include "internal.hpp"
#include "test_server.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace corvane::testing {

using session::ApiMethod;
using session::ApiRequest;
using session::ApiResponse;
using session::MemoryStore;
using session::Session;
using session::SessionError;

class FakeApi {
public:
    // The token endpoint's answer; by default the next numbered pair when the
    // form's refresh token (or code) is accepted, else 400.
    std::function<TestResponse(const TestRequest&)> token_answer;
    // The API's answer to a request with the current access token; by default
    // 200 with {"path":...}.
    std::function<TestResponse(const TestRequest&)> api_answer;
    // Runs before an API request with an outdated token is answered 401.
    std::function<void()> on_stale;
    // Answers a request before anything else looks at it, when it gives one.
    std::function<std::optional<TestResponse>(const TestRequest&)> intercept;

    TestResponse handle(const TestRequest& r) {
        if (intercept) {
            if (auto answer = intercept(r)) return *answer;
        }
        if (r.target == "/api/v1/oauth/token") return token_answer ? token_answer(r) : next_pair(r);
        const std::string* auth = r.header("Authorization");
        std::string expected;
        {
            std::lock_guard lock(mutex_);
            expected = "Bearer " + access_;
        }
        if (auth == nullptr || *auth != expected) {
            if (on_stale) on_stale();
            return TestResponse::json(401, R"({"code":"token_expired"})");
        }
        if (api_answer) return api_answer(r);
        return TestResponse::json(200, nlohmann::json{{"path", r.target}}.dump());
    }

    // Back to the first pair, with the default answers.
    void reset() {
        token_answer = nullptr;
        api_answer = nullptr;
        on_stale = nullptr;
        intercept = nullptr;
        std::lock_guard lock(mutex_);
        access_ = "a0";
        refresh_ = "r0";
        issued_ = 0;
    }

    // The pair that the server now considers current.
    void set_current(std::string access, std::string refresh) {
        std::lock_guard lock(mutex_);
        access_ = std::move(access);
        refresh_ = std::move(refresh);
    }
    std::string access() const {
        std::lock_guard lock(mutex_);
        return access_;
    }

    // The default token answer: a refresh with the current refresh token, or
    // the code "good-code", gets the next pair.
    TestResponse next_pair(const TestRequest& r) {
        std::string presented;
        for (const auto& [name, value] : r.form())
            if (name == "refresh_token" || name == "code") presented = value;
        std::lock_guard lock(mutex_);
        if (presented != refresh_ && presented != "good-code") return TestResponse::json(400, R"({"error":"invalid_grant"})");
        ++issued_;
        access_ = "a" + std::to_string(issued_);
        refresh_ = "r" + std::to_string(issued_);
        return TestResponse::json(200, nlohmann::json{{"access_token", access_},
                                                      {"refresh_token", refresh_},
                                                      {"token_type", "Bearer"},
                                                      {"expires_in", 900}}
                                           .dump());
    }

private:
    mutable std::mutex mutex_;
    std::string access_ = "a0";
    std::string refresh_ = "r0";
    int issued_ = 0;
};

// A gate that handlers of the test server wait at until the test opens it.
class Gate {
public:
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    // False when it was not opened within the limit.
    bool wait(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// Polls until the condition holds; false after the limit.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A session over a MemoryStore, talking to a FakeApi on the test server.
class SessionFixture : public ::testing::Test {
protected:
    // Declared first, so it outlives the session and the server.
    Runtime runtime{4, 4};
    FakeApi api;
    std::unique_ptr<TestServer> server;
    MemoryStore* store = nullptr;
    std::unique_ptr<Session> session;

    void SetUp() override { start(); }

    void start(std::chrono::milliseconds limit = std::chrono::seconds(30), session::SessionOptions options = {}) {
        session.reset();
        server = std::make_unique<TestServer>([this](const TestRequest& r) { return api.handle(r); });
        // As in the program: the client's sockets on the run time's workers.
        auto client = session::HttpClient::build({limit, false, runtime.executor()});
        ASSERT_TRUE(client.ok());
        auto memory = std::make_unique<MemoryStore>();
        store = memory.get();
        session = std::make_unique<Session>(runtime, std::move(memory), std::move(client).value(), std::move(options));
    }

    url::Url server_url() const { return *session::parse_server_address(server->base_url()); }

    // A signed-in session as a run after sign-in has it: both entries stored,
    // server and access token in memory.
    void signed_in(std::string access = "a0", std::string refresh = "r0") {
        store->set("server", server->base_url());
        store->set("refresh_token", refresh);
        url::Url u = server_url();
        run_task(runtime, [&]() -> asio::awaitable<void> {
            const std::function<void(session::SessionState&)> change = [&](session::SessionState& s) {
                s.server = u;
                s.access_token = access;
            };
            co_await session->change_state(change);
        });
    }
    // Only the entries stored, as at start-up.
    void stored_only(std::string refresh = "r0") {
        store->set("server", server->base_url());
        store->set("refresh_token", std::move(refresh));
    }

    session::SessionState state() {
        return run_task(runtime, [&] { return session->state(); });
    }

    Result<ApiResponse, SessionError> request(ApiRequest r) {
        return run_task(runtime, [&] { return session::api_request(*session, r); });
    }
    static ApiRequest get(std::string path) {
        ApiRequest r;
        r.method = ApiMethod::Get;
        r.path = std::move(path);
        return r;
    }
};

}  // namespace corvane::testing
