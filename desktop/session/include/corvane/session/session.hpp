#pragma once
// The signed-in state of the desktop application and the four session
// commands of the shell: stored_server, sign_in, sign_out and api_request.
//
// One Session is built at start-up and shared by every command task. It
// holds the credential store, the HTTP client through which all session
// traffic goes, the in-memory state (server and access token, behind a
// fair asynchronous mutex) and a second fair lock that serialises token
// refreshes. The access token lives in memory only and never leaves this
// library; the refresh token lives in the credential store only.
#include "corvane/async_mutex.hpp"
#include "corvane/result.hpp"
#include "corvane/runtime.hpp"
#include "corvane/session/error.hpp"
#include "corvane/session/http.hpp"
#include "corvane/session/store.hpp"
#include "corvane/url.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::session {

// ---------------------------------------------------------------- addresses

// Accepts an https address, or an http one on the loopback host; the result
// always has the path "/" and nothing else (no credentials, query, fragment).
Result<url::Url, SessionError> parse_server_address(std::string_view typed);
// The text without its trailing "/" characters.
std::string trim_trailing_slashes(std::string_view text);
// The base without its trailing "/" characters, followed by path as given.
std::string join_url(std::string_view base, std::string_view path);
// The written form of an accepted address: serialization without the "/".
std::string written_form(const url::Url& server);

// ---------------------------------------------------------------- forwarding

enum class ApiMethod : std::uint8_t { Get, Post, Put, Patch, Delete };
std::string_view method_name(ApiMethod method);

// The page's request, the argument "request" of api_request.
struct ApiRequest {
    ApiMethod method = ApiMethod::Get;
    std::string path;  // "/api/v1/..." with its query
    std::optional<std::string> body;
    std::optional<std::string> body_base64;
    std::optional<std::string> content_type;
    std::optional<std::string> if_match;
    std::optional<std::string> idempotency_key;
    std::optional<std::string> if_none_match;
};

// Reads an ApiRequest from its JSON object form or its array form (the
// values in the order of the fields above; the last one may be left out).
// On failure: the reason, for the shell's "invalid args" text.
Result<ApiRequest, std::string> api_request_from_json(const nlohmann::json& value);

// The reply of api_request.
struct ApiResponse {
    std::uint16_t status = 0;
    std::string body;  // "" when the body is binary
    std::optional<std::string> body_base64;
    std::optional<std::string> content_type;
    std::optional<std::string> retry_after;

    friend bool operator==(const ApiResponse&, const ApiResponse&) = default;
};

// {"status":..,"body":..,"body_base64":..,"content_type":..,"retry_after":..}
// with the keys in this order.
nlohmann::ordered_json to_json(const ApiResponse& response);
// The same, moving the texts in rather than copying them.
nlohmann::ordered_json to_json(ApiResponse&& response);

// The answer the session gives itself when it has no usable sign-in: 401 with
// the problem document {"type":"about:blank","title":"Unauthorized",
// "status":401,"code":"unauthenticated"}.
ApiResponse unauthenticated_response();

// ---------------------------------------------------------------- the session

struct SessionOptions {
    // The system opener: opens the URL with the default browser; false when
    // it could not. Called on the blocking pool. Required for sign_in.
    std::function<bool(const std::string& url)> open_url;
    // How long sign_in waits for the browser's callback after opening it.
    std::chrono::milliseconds sign_in_deadline = std::chrono::seconds(600);
    // How long one loopback connection may take to deliver its request; a
    // browser's idle pre-opened connection must not hold up the callback.
    std::chrono::milliseconds connection_limit = std::chrono::seconds(10);
    // How many loopback connections are served at once; one more closes the
    // oldest of them.
    std::size_t max_connections = 32;
    // The device label sent with a sign-in; empty means the host name.
    std::string device_label;
};

struct SessionState {
    std::optional<url::Url> server;
    std::optional<std::string> access_token;
};

// A server address with the written form that request URLs are built from
// (defined with the forwarding's inner pieces).
struct ServerAddress;

// What a request takes from the state: the server, shared and never changed
// once made (a change of the state's server makes a new one), and the token.
struct RequestState {
    std::shared_ptr<const ServerAddress> server;
    std::optional<std::string> access_token;
};

class Session {
public:
    // service: the credential store's service name ("app.corvane.desktop").
    Session(Runtime& runtime, std::string service, HttpClient client, SessionOptions options = {});
    // With any credential store (tests use MemoryStore).
    Session(Runtime& runtime, std::unique_ptr<CredentialStore> store, HttpClient client,
            SessionOptions options = {});

    const HttpClient& client() const { return client_; }
    const SessionOptions& options() const { return options_; }
    Runtime& runtime() const { return runtime_; }

    // The credential store, each call on the run time's blocking pool.
    asio::awaitable<Result<std::optional<std::string>, SessionError>> load_credentials(std::string name);
    asio::awaitable<Result<void, SessionError>> save_credentials(std::string name, std::string text);
    asio::awaitable<Result<void, SessionError>> delete_credentials(std::string name);

    // A copy of the state, taken under the state mutex.
    asio::awaitable<SessionState> state();
    // Changes the state under the state mutex; change must not suspend.
    asio::awaitable<void> change_state(const std::function<void(SessionState&)>& change);
    // The server and token, copied under the state mutex; the second
    // without a wait, false (and out unchanged) when the mutex is held or
    // waited for.
    asio::awaitable<RequestState> request_state();
    bool try_request_state(RequestState& out);
    // Held for the whole of one token refresh, and by sign-in and sign-out
    // while they replace the tokens. Never taken while the state mutex is.
    AsyncMutex& refresh_lock() { return refresh_lock_; }

private:
    Runtime& runtime_;
    std::shared_ptr<CredentialStore> store_;
    HttpClient client_;
    SessionOptions options_;
    // Makes request_state_ follow state_ (under the state mutex).
    void state_changed();

    AsyncMutex state_mutex_;
    SessionState state_;
    RequestState request_state_;  // state_ in the form requests take
    AsyncMutex refresh_lock_;
};

// The session's HTTP client: 30-second total limit, no redirects; its sockets
// and timer on executor (the run time's workers in the program), or on a
// thread of its own without one.
Result<HttpClient, SessionError> build_http_client(asio::any_io_executor executor = {});

// ---------------------------------------------------------------- commands

// The stored "server" entry as it is, or none before the first sign-in.
asio::awaitable<Result<std::optional<std::string>, SessionError>> stored_server(Session& session);
// The browser sign-in to the typed server address, opening the consent page
// with the session's opener, or with open_url when one is given.
asio::awaitable<Result<void, SessionError>> sign_in(Session& session, std::string server);
asio::awaitable<Result<void, SessionError>> sign_in(Session& session, std::string server,
                                                    std::function<bool(const std::string& url)> open_url);
// Logs out at the server (best effort), deletes the refresh token, clears
// the state. Once it has answered, no refresh that was under way can put a
// token back.
asio::awaitable<Result<void, SessionError>> sign_out(Session& session);
// Forwards the page's request with the bearer token; one refresh on 401.
asio::awaitable<Result<ApiResponse, SessionError>> api_request(Session& session, ApiRequest request);

}  // namespace corvane::session
