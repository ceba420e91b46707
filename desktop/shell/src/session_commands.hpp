#pragma once
// The session's place in the shell: building and registering the shared
// `Session` at start-up, and the bodies of the four session commands.
//
// Each body runs inside its command's task on the run time's workers. It
// looks up its state first (`call.state<session::Session>("session")`), then
// reads its arguments with the readers of platform::Invocation, answering the
// first failure's CallError as it is; then it runs and answers its result, or
// `error_reply(command_error_code(error))` for a session error.
#include "corvane/result.hpp"
#include "corvane/runtime.hpp"
#include "corvane/session/error.hpp"
#include "error_record.hpp"
#include "platform/app.hpp"
#include "platform/ipc.hpp"

namespace corvane::shell::session_commands {

// Builds the `Session` (credential-store service name = the application
// identifier "app.corvane.desktop", HTTP client from build_http_client) and
// registers it with the builder as a shared object. Fails with the session
// error when the HTTP client cannot be built; nothing is registered then.
Result<void, session::SessionError> build_session(platform::Builder& builder);

asio::awaitable<platform::Answer> stored_server(platform::Invocation& call);
asio::awaitable<platform::Answer> sign_in(platform::Invocation& call);
asio::awaitable<platform::Answer> sign_out(platform::Invocation& call);
asio::awaitable<platform::Answer> api_request(platform::Invocation& call);

}  // namespace corvane::shell::session_commands
