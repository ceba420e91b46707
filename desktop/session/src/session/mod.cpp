// The session object, the token endpoint, the 401 rule and the commands.
#include "internal.hpp"

#include "corvane/log.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <sodium.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>

namespace corvane::session {

namespace {

using tcp = asio::ip::tcp;

constexpr std::string_view client_id = "corvane-desktop";
constexpr std::string_view token_path = "/api/v1/oauth/token";
constexpr std::string_view logout_path = "/api/v1/auth/logout";

// 32 bytes from the kernel's random source, URL-safe Base64.
std::optional<std::string> random_token() {
    unsigned char bytes[32];
    std::size_t have = 0;
    while (have < sizeof bytes) {
        ssize_t n = getrandom(bytes + have, sizeof bytes - have, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        have += static_cast<std::size_t>(n);
    }
    return base64url_encode(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

}  // namespace

// ---------------------------------------------------------------- Session

Session::Session(Runtime& runtime, std::string service, HttpClient client, SessionOptions options)
    : Session(runtime, std::make_unique<KeyringStore>(std::move(service)), std::move(client), std::move(options)) {}

Session::Session(Runtime& runtime, std::unique_ptr<CredentialStore> store, HttpClient client, SessionOptions options)
    : runtime_(runtime), store_(std::move(store)), client_(std::move(client)), options_(std::move(options)) {}

namespace {
// GCC 12 destroys a closure (or any aggregate temporary) that is created
// inside a co_await expression twice. Every function object that reaches a
// co_await below is therefore a named local, handed on by reference or with
// std::move.

// Runs f on the run time's blocking pool and resumes on the caller's
// executor. A call that throws or is abandoned did not complete: Protocol.
template <class R, class F>
asio::awaitable<R> on_blocking_pool(Runtime& runtime, F f) {
    // co_spawn wants a default-constructible result, hence the optional.
    auto body = [f = std::move(f)]() mutable { return std::optional<R>(f()); };
    std::optional<R> outcome;
    try {
        outcome = co_await run_blocking(runtime, std::move(body));
    } catch (...) {
        outcome.reset();
    }
    if (!outcome) co_return fail(SessionError(SessionError::Kind::Protocol));
    co_return std::move(*outcome);
}
}  // namespace

asio::awaitable<Result<std::optional<std::string>, SessionError>> Session::load_credentials(std::string name) {
    auto call = [store = store_, name = std::move(name)] { return store->read(name); };
    co_return co_await on_blocking_pool<Result<std::optional<std::string>, SessionError>>(runtime_, std::move(call));
}

asio::awaitable<Result<void, SessionError>> Session::save_credentials(std::string name, std::string text) {
    auto call = [store = store_, name = std::move(name), text = std::move(text)] { return store->write(name, text); };
    co_return co_await on_blocking_pool<Result<void, SessionError>>(runtime_, std::move(call));
}

asio::awaitable<Result<void, SessionError>> Session::delete_credentials(std::string name) {
    auto call = [store = store_, name = std::move(name)] { return store->remove(name); };
    co_return co_await on_blocking_pool<Result<void, SessionError>>(runtime_, std::move(call));
}

asio::awaitable<SessionState> Session::state() {
    // Free and nobody waiting (the usual case): no wait to set up.
    if (auto guard = state_mutex_.try_lock()) co_return state_;
    auto guard = co_await state_mutex_.lock();
    co_return state_;
}

asio::awaitable<void> Session::change_state(const std::function<void(SessionState&)>& change) {
    auto guard = co_await state_mutex_.lock();
    change(state_);
    state_changed();
}

void Session::state_changed() {
    const std::shared_ptr<const ServerAddress>& kept = request_state_.server;
    if (!state_.server) {
        request_state_.server.reset();
    } else if (!kept || kept->url.href() != state_.server->href()) {
        request_state_.server = std::make_shared<const ServerAddress>(server_address(*state_.server));
    }
    request_state_.access_token = state_.access_token;
}

bool Session::try_request_state(RequestState& out) {
    // Free and nobody waiting (the usual case): no wait to set up.
    auto guard = state_mutex_.try_lock();
    if (!guard) return false;
    out = request_state_;
    return true;
}

asio::awaitable<RequestState> Session::request_state() {
    auto guard = co_await state_mutex_.lock();
    co_return request_state_;
}

// ---------------------------------------------------------------- tokens

std::optional<Tokens> parse_tokens(std::string_view body) {
    int access_seen = 0, refresh_seen = 0;
    auto count_keys = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        if (event == nlohmann::json::parse_event_t::key && depth == 1 && parsed.is_string()) {
            const auto& key = parsed.get_ref<const std::string&>();
            if (key == "access_token") ++access_seen;
            if (key == "refresh_token") ++refresh_seen;
        }
        return true;
    };
    nlohmann::json value = nlohmann::json::parse(body.begin(), body.end(), count_keys, false);
    if (value.is_discarded() || !value.is_object() || access_seen != 1 || refresh_seen != 1) return std::nullopt;
    auto access = value.find("access_token");
    auto refresh = value.find("refresh_token");
    if (access == value.end() || refresh == value.end() || !access->is_string() || !refresh->is_string())
        return std::nullopt;
    return Tokens{access->get<std::string>(), refresh->get<std::string>()};
}

asio::awaitable<Result<std::variant<Tokens, Refused>, SessionError>> request_tokens(const HttpClient& client,
                                                                                   const url::Url& server,
                                                                                   const FormPairs& form) {
    HttpRequest request;
    request.method = "POST";
    request.url = join_url(server.href(), token_path);
    request.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
    request.body = url::form_urlencode(form);
    request.send_body = true;
    auto answer = co_await client.send(std::move(request));
    if (!answer) {
        // The status is what decides once it has arrived: a 400 is a refusal
        // whose body is never read, and any other answer whose body breaks
        // off is one this client cannot read (a 2xx) or does not take.
        std::uint16_t arrived = answer.error().status;
        if (arrived == 400) co_return std::variant<Tokens, Refused>(Refused{});
        if (arrived != 0) co_return fail(SessionError(SessionError::Kind::Protocol));
        co_return fail(SessionError::network(std::move(answer).error()));
    }
    if (answer->status == 400) co_return std::variant<Tokens, Refused>(Refused{});
    if (answer->status < 200 || answer->status > 299) co_return fail(SessionError(SessionError::Kind::Protocol));
    auto tokens = parse_tokens(answer->body);
    if (!tokens) co_return fail(SessionError(SessionError::Kind::Protocol));
    co_return std::variant<Tokens, Refused>(std::move(*tokens));
}

asio::awaitable<Result<void, SessionError>> store_tokens(Session& session, const url::Url& server,
                                                         const Tokens& tokens) {
    auto saved = co_await session.save_credentials("refresh_token", tokens.refresh_token);
    if (!saved) co_return fail(std::move(saved).error());
    const std::function<void(SessionState&)> sign_in_state = [&](SessionState& s) {
        s.server = server;
        s.access_token = tokens.access_token;
    };
    co_await session.change_state(sign_in_state);
    co_return Result<void, SessionError>();
}

// ---------------------------------------------------------------- the 401 rule

namespace {

// Step 3 of the 401 rule, when the state holds no server: the stored one (none when absent or not
// an address), which the state then holds too. A coroutine of its own, so that its pieces take no
// room in the frame of every request.
asio::awaitable<Result<std::shared_ptr<const ServerAddress>, SessionError>> server_from_store(Session& session) {
    auto stored = co_await session.load_credentials("server");
    if (!stored) co_return fail(std::move(stored).error());
    std::optional<url::Url> parsed_server;
    if (*stored) {
        if (auto parsed = parse_server_address(**stored); parsed) parsed_server = std::move(parsed).value();
    }
    const std::function<void(SessionState&)> set_server = [&](SessionState& s) { s.server = parsed_server; };
    co_await session.change_state(set_server);
    if (!parsed_server) co_return std::shared_ptr<const ServerAddress>();
    co_return std::make_shared<const ServerAddress>(server_address(*parsed_server));
}

// Step 6 of the 401 rule, under the refresh lock: the token to send the request with once more
// (none for the local 401). used: the token the request went out with, if any.
asio::awaitable<Result<std::optional<std::string>, SessionError>> refreshed_token(
    Session& session, const ServerAddress& server, const std::optional<std::string>& used) {
    auto refresh = co_await session.refresh_lock().lock();
    std::optional<std::string> current = (co_await session.state()).access_token;
    if (current && (!used || *current != *used)) co_return std::move(current);  // another task refreshed meanwhile
    auto stored = co_await session.load_credentials("refresh_token");
    if (!stored) co_return fail(std::move(stored).error());
    if (!*stored) co_return std::optional<std::string>();
    FormPairs form = {{"grant_type", "refresh_token"}, {"refresh_token", **stored}};
    auto answer = co_await request_tokens(session.client(), server.url, form);
    if (!answer) co_return fail(std::move(answer).error());
    if (std::holds_alternative<Refused>(*answer)) {
        auto deleted = co_await session.delete_credentials("refresh_token");
        if (!deleted) co_return fail(std::move(deleted).error());
        const std::function<void(SessionState&)> forget_token = [](SessionState& s) { s.access_token.reset(); };
        co_await session.change_state(forget_token);
        co_return std::optional<std::string>();
    }
    const Tokens& tokens = std::get<Tokens>(*answer);
    auto stored_tokens = co_await store_tokens(session, server.url, tokens);
    if (!stored_tokens) co_return fail(std::move(stored_tokens).error());
    co_return std::optional<std::string>(tokens.access_token);
}

}  // namespace

asio::awaitable<Result<ApiResponse, SessionError>> authorized_request(Session& session, ApiRequest request) {
    if (auto allowed = check_api_path(request.path); !allowed) co_return fail(std::move(allowed).error());

    RequestState state;
    if (!session.try_request_state(state)) state = co_await session.request_state();
    if (!state.server) {
        auto stored = co_await server_from_store(session);
        if (!stored) co_return fail(std::move(stored).error());
        state.server = std::move(stored).value();
    }
    if (!state.server) co_return unauthenticated_response();

    // Sent with the state's token when it has one; on a 401, or without a token, once more with
    // the token of a refresh, whatever the answer then.
    const std::string* token = state.access_token ? &*state.access_token : nullptr;
    std::optional<std::string> fresh;
    for (bool refreshed = false;; refreshed = true) {
        if (token != nullptr) {
            auto answer = co_await send_api_request(session.client(), *state.server, *token, request);
            if (refreshed || !answer || answer->status != 401) co_return std::move(answer);
        }
        auto refresh = co_await refreshed_token(session, *state.server, state.access_token);
        if (!refresh) co_return fail(std::move(refresh).error());
        if (!*refresh) co_return unauthenticated_response();
        fresh = std::move(*refresh);
        token = &*fresh;
    }
}

// ---------------------------------------------------------------- sign-in

std::string pkce_challenge(std::string_view verifier) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size());
    return base64url_encode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

std::string consent_url(const url::Url& server, const ConsentParams& p) {
    std::string query = url::form_urlencode({
        {"client_id", std::string(client_id)},
        {"redirect_uri", p.redirect_uri},
        {"code_challenge", p.challenge},
        {"code_challenge_method", "S256"},
        {"state", p.state},
        {"device_label", p.device_label},
    });
    return join_url(server.href(), "/oauth/consent?" + query);
}

std::string host_device_label() {
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return utf8_lossy(name);
}

namespace {

std::error_code std_error(const boost::system::error_code& ec) {
    return std::error_code(ec.value(), std::system_category());
}

// One sign-in's listening: the acceptor, the connections being served and the
// outcome, shared by the accepting loop, the connections' coroutines and the
// deadline's handler, all on the strand that owns the acceptor.
struct Listening {
    std::shared_ptr<tcp::acceptor> acceptor;
    std::string state;
    std::chrono::milliseconds connection_limit{};
    std::size_t max_connections = 1;
    uid_t owner = 0;
    std::deque<std::shared_ptr<tcp::socket>> active;  // oldest first
    std::optional<Result<std::string, SessionError>> outcome;

    // Ends the listening with the outcome (the first one counts): no more
    // connections are accepted and those still being served are closed.
    void finish(Result<std::string, SessionError> result) {
        if (outcome) return;
        outcome = std::move(result);
        boost::system::error_code ignored;
        acceptor->close(ignored);
        for (auto& connection : active) connection->close(ignored);
        active.clear();
    }
};

void forget_connection(Listening& l, const std::shared_ptr<tcp::socket>& connection) {
    auto it = std::find(l.active.begin(), l.active.end(), connection);
    if (it != l.active.end()) l.active.erase(it);
}

// Serves one accepted connection beside the others.
asio::awaitable<void> serve_one(std::shared_ptr<Listening> l, std::shared_ptr<tcp::socket> connection) {
    CallbackOutcome outcome = co_await serve_connection(connection, l->state, l->connection_limit);
    forget_connection(*l, connection);
    if (l->outcome) co_return;
    switch (outcome.kind) {
        case CallbackOutcome::Kind::Invalid: break;
        case CallbackOutcome::Kind::Denied: l->finish(fail(SessionError(SessionError::Kind::Denied))); break;
        case CallbackOutcome::Kind::Code: l->finish(std::move(outcome.code)); break;
    }
}

// Serves connections side by side until the callback comes or the deadline
// passes. Each connection has its own time limit; at most max_connections are
// served at once, and a new one beyond that closes the oldest, so that idle or
// junk connections can never keep the browser's callback waiting. Connections
// whose other end belongs to another user of this machine are closed unread.
asio::awaitable<Result<std::string, SessionError>> wait_for_code(std::shared_ptr<tcp::acceptor> acceptor,
                                                                 std::string state,
                                                                 const SessionOptions& options) {
    auto l = std::make_shared<Listening>();
    l->acceptor = acceptor;
    l->state = std::move(state);
    l->connection_limit = options.connection_limit;
    l->max_connections = std::max<std::size_t>(1, options.max_connections);
    l->owner = ::geteuid();

    asio::steady_timer deadline(acceptor->get_executor());
    deadline.expires_after(options.sign_in_deadline);
    deadline.async_wait([l](boost::system::error_code ec) {
        if (!ec) l->finish(fail(SessionError(SessionError::Kind::TimedOut)));
    });

    while (!l->outcome) {
        auto connection = std::make_shared<tcp::socket>(acceptor->get_executor());
        boost::system::error_code ec = co_await accept_cloexec(*acceptor, *connection);
        if (l->outcome) break;
        if (ec) {
            l->finish(fail(SessionError::loopback(std_error(ec))));
            break;
        }
        boost::system::error_code local_ec, remote_ec;
        tcp::endpoint local = connection->local_endpoint(local_ec);
        tcp::endpoint remote = connection->remote_endpoint(remote_ec);
        std::optional<uid_t> peer = local_ec || remote_ec ? std::nullopt : loopback_peer_uid(local, remote);
        if (!peer || *peer != l->owner) {
            log::warn(log_target_loopback, "a connection from another user was refused",
                      {{"uid", peer ? std::to_string(*peer) : std::string("unknown")}});
            boost::system::error_code ignored;
            connection->close(ignored);
            continue;
        }
        if (l->active.size() >= l->max_connections) {
            boost::system::error_code ignored;
            l->active.front()->close(ignored);
            l->active.pop_front();
        }
        l->active.push_back(connection);
        asio::co_spawn(acceptor->get_executor(), serve_one(l, connection), asio::detached);
    }
    deadline.cancel();
    co_return std::move(*l->outcome);
}

}  // namespace

asio::awaitable<Result<void, SessionError>> sign_in(Session& session, std::string typed) {
    co_return co_await sign_in(session, std::move(typed), session.options().open_url);
}

asio::awaitable<Result<void, SessionError>> sign_in(Session& session, std::string typed,
                                                    std::function<bool(const std::string& url)> open_url) {
    const SessionOptions& options = session.options();
    std::string device_label = options.device_label.empty() ? host_device_label() : options.device_label;

    auto parsed = parse_server_address(typed);
    if (!parsed) co_return fail(std::move(parsed).error());
    url::Url server = std::move(parsed).value();

    std::optional<std::string> verifier = random_token();
    std::optional<std::string> state = verifier ? random_token() : std::nullopt;
    if (!verifier || !state) co_return fail(SessionError(SessionError::Kind::NoRandomness));

    auto strand = asio::make_strand(co_await asio::this_coro::executor);
    auto acceptor = std::make_shared<tcp::acceptor>(strand);
    if (auto opened = open_loopback_listener(*acceptor); !opened)
        co_return fail(SessionError::loopback(opened.error()));
    boost::system::error_code ec;
    std::uint16_t port = acceptor->local_endpoint(ec).port();
    if (ec) co_return fail(SessionError::loopback(std_error(ec)));
    std::string redirect_uri = "http://127.0.0.1:" + std::to_string(port) + "/callback";

    ConsentParams params{redirect_uri, pkce_challenge(*verifier), *state, device_label};
    std::string consent = consent_url(server, params);
    bool opened = false;
    if (open_url) {
        // A throwing opener counts as one that could not open the page.
        auto launch = [open = std::move(open_url), consent]() -> Result<bool, SessionError> { return open(consent); };
        auto outcome = co_await on_blocking_pool<Result<bool, SessionError>>(session.runtime(), std::move(launch));
        opened = outcome.ok() && *outcome;
    }
    if (!opened) co_return fail(SessionError(SessionError::Kind::Browser));

    // co_spawn wants a default-constructible result; the optional is always set.
    auto listen = [&]() -> asio::awaitable<std::optional<Result<std::string, SessionError>>> {
        co_return co_await wait_for_code(acceptor, *state, options);
    };
    auto listened = co_await asio::co_spawn(strand, std::move(listen), asio::use_awaitable);
    Result<std::string, SessionError> code = std::move(*listened);
    auto close = [acceptor]() -> asio::awaitable<void> {
        boost::system::error_code ignored;
        acceptor->close(ignored);
        co_return;
    };
    co_await asio::co_spawn(strand, std::move(close), asio::use_awaitable);
    if (!code) co_return fail(std::move(code).error());

    FormPairs form = {{"grant_type", "authorization_code"},
                      {"code", *code},
                      {"redirect_uri", redirect_uri},
                      {"code_verifier", *verifier},
                      {"client_id", std::string(client_id)}};
    auto exchanged = co_await request_tokens(session.client(), server, form);
    if (!exchanged) co_return fail(std::move(exchanged).error());
    if (std::holds_alternative<Refused>(*exchanged)) co_return fail(SessionError(SessionError::Kind::Grant));
    const Tokens& tokens = std::get<Tokens>(*exchanged);

    std::string written = written_form(server);
    if (auto saved = co_await session.save_credentials("server", written); !saved)
        co_return fail(std::move(saved).error());
    {
        // Under the refresh lock, so that a refresh of the previous session
        // that is still under way cannot overwrite the new tokens afterwards.
        auto refresh = co_await session.refresh_lock().lock();
        if (auto stored = co_await store_tokens(session, server, tokens); !stored)
            co_return fail(std::move(stored).error());
    }
    log::info(log_target_session, "signed in", {{"server", written}});
    co_return Result<void, SessionError>();
}

// ---------------------------------------------------------------- commands

asio::awaitable<Result<std::optional<std::string>, SessionError>> stored_server(Session& session) {
    co_return co_await session.load_credentials("server");
}

asio::awaitable<Result<void, SessionError>> sign_out(Session& session) {
    ApiRequest logout;
    logout.method = ApiMethod::Post;
    logout.path = std::string(logout_path);
    auto answer = co_await authorized_request(session, std::move(logout));
    if (!answer) {
        log::warn(log_target_session, "the server did not confirm signing out",
                  {{"error", std::string(answer.error().message())}});
    }
    // Every refresh holds the refresh lock from reading the refresh token to
    // storing its successor; taking it here waits for one under way and keeps
    // any later one from finding a token, so nothing is left once we answer.
    auto refresh = co_await session.refresh_lock().lock();
    if (auto deleted = co_await session.delete_credentials("refresh_token"); !deleted)
        co_return fail(std::move(deleted).error());
    const std::function<void(SessionState&)> signed_out = [](SessionState& s) {
        s.server.reset();
        s.access_token.reset();
    };
    co_await session.change_state(signed_out);
    co_return Result<void, SessionError>();
}

asio::awaitable<Result<ApiResponse, SessionError>> api_request(Session& session, ApiRequest request) {
    return authorized_request(session, std::move(request));
}

}  // namespace corvane::session
