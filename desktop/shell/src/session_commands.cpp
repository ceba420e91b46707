// The session commands: the shared Session built at start-up, and the four
// bodies that read their arguments, call the session library and answer.
#include "session_commands.hpp"

#include "corvane/session/session.hpp"

#include <functional>
#include <memory>
#include <string>

namespace corvane::shell::session_commands {

namespace {

constexpr const char* kStateKey = "session";
constexpr const char* kServiceName = "app.corvane.desktop";

platform::Answer session_failure(session::SessionError error) {
    return error_reply(command_error_code(std::move(error)));
}

}  // namespace

Result<void, session::SessionError> build_session(platform::Builder& builder) {
    // The client's sockets and timer on the run time's workers, where the
    // command tasks that send through it run.
    auto client = session::build_http_client(builder.runtime().executor());
    if (!client) return fail(std::move(client).error());
    builder.manage(std::make_shared<session::Session>(builder.runtime(), kServiceName, std::move(client).value()));
    return {};
}

asio::awaitable<platform::Answer> stored_server(platform::Invocation& call) {
    auto session = call.state<session::Session>(kStateKey);
    if (!session) co_return session.error();
    auto server = co_await session::stored_server(**session);
    if (!server) co_return session_failure(std::move(server).error());
    co_return platform::Answer::success(*server ? nlohmann::ordered_json(**server) : nlohmann::ordered_json(nullptr));
}

asio::awaitable<platform::Answer> sign_in(platform::Invocation& call) {
    auto session = call.state<session::Session>(kStateKey);
    if (!session) co_return session.error();
    auto server = call.string_arg("server");
    if (!server) co_return server.error();
    platform::App* app = &call.app();  // lives until the process ends
    // Named: GCC 12 destroys a closure made inside a co_await expression twice.
    std::function<bool(const std::string&)> opener = [app](const std::string& url) { return app->open_url(url).ok(); };
    auto signed_in = co_await session::sign_in(**session, std::move(server).value(), std::move(opener));
    if (!signed_in) co_return session_failure(std::move(signed_in).error());
    co_return platform::Answer::success();
}

asio::awaitable<platform::Answer> sign_out(platform::Invocation& call) {
    auto session = call.state<session::Session>(kStateKey);
    if (!session) co_return session.error();
    auto signed_out = co_await session::sign_out(**session);
    if (!signed_out) co_return session_failure(std::move(signed_out).error());
    co_return platform::Answer::success();
}

asio::awaitable<platform::Answer> api_request(platform::Invocation& call) {
    auto session = call.state<session::Session>(kStateKey);
    if (!session) co_return session.error();
    auto raw = call.json_arg("request");
    if (!raw) co_return raw.error();
    auto request = session::api_request_from_json(**raw);
    if (!request) co_return call.invalid_arg("request", request.error());
    auto response = co_await session::api_request(**session, std::move(request).value());
    if (!response) co_return session_failure(std::move(response).error());
    co_return platform::Answer::success(session::to_json(std::move(*response)));
}

}  // namespace corvane::shell::session_commands
