#pragma once
// The command error record: every own command that fails answers the page
// with {"code": "<code>"} and nothing else.
#include "corvane/session/error.hpp"
#include "platform/ipc.hpp"

#include <string_view>

namespace corvane::shell {

// The command's error answer: a new object with the single member "code".
platform::Answer error_reply(std::string_view code);

// The code of a session error. Consumes the error and raises the warning
// "command failed" with the error's message and the code.
std::string_view command_error_code(session::SessionError error);

}  // namespace corvane::shell
