// Session commands: not wired yet. build_session registers nothing, so every
// session command answers the window shell's "state not managed" text for the
// key `session`. The session library fills these in: build the Session with
// session::build_http_client and register it (builder.manage(std::make_shared
// <session::Session>(...))), and in each body look the Session up, read the
// arguments (`server` for sign_in; `request` for api_request, read with
// call.json_arg and session::api_request_from_json, a failure answered with
// call.invalid_arg("request", reason)) and answer the result.
#include "session_commands.hpp"

namespace corvane::shell::session_commands {

Result<void, session::SessionError> build_session(platform::Builder&) { return {}; }

namespace {
constexpr const char* kStateKey = "session";
}

asio::awaitable<platform::Answer> stored_server(platform::Invocation& call) {
    co_return call.state_not_managed(kStateKey);
}

asio::awaitable<platform::Answer> sign_in(platform::Invocation& call) {
    co_return call.state_not_managed(kStateKey);
}

asio::awaitable<platform::Answer> sign_out(platform::Invocation& call) {
    co_return call.state_not_managed(kStateKey);
}

asio::awaitable<platform::Answer> api_request(platform::Invocation& call) {
    co_return call.state_not_managed(kStateKey);
}

}  // namespace corvane::shell::session_commands
