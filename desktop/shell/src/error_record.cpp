/*
 * Turns failures into the short code a page receives: command_error_code logs the session error's
 * message and passes on just the code, which error_reply wraps in a rejection.
 */
#include "error_record.hpp"

#include "corvane/log.hpp"

namespace corvane::shell {

platform::Answer error_reply(std::string_view code) {
    nlohmann::json record = nlohmann::json::object();
    record["code"] = std::string(code);
    return platform::Answer::rejection(std::move(record));
}

namespace {
// NoRandomness, Loopback and Protocol share "internal", so the page can't tell them apart.
std::string_view code_of(session::SessionError::Kind kind) {
    using K = session::SessionError::Kind;
    switch (kind) {
    case K::InvalidServer: return "invalid_server";
    case K::NoRandomness: return "internal";
    case K::Loopback: return "internal";
    case K::Browser: return "browser";
    case K::Denied: return "denied";
    case K::TimedOut: return "timed_out";
    case K::Grant: return "invalid_grant";
    case K::Network: return "network";
    case K::Protocol: return "internal";
    case K::KeyStore: return "key_store";
    case K::Forbidden: return "forbidden";
    case K::BadRequest: return "bad_request";
    }
    return "internal";
}
}  // namespace

std::string_view command_error_code(session::SessionError error) {
    std::string_view code = code_of(error.kind());
    log::warn("corvane_desktop::commands", "command failed",
              {{"error", std::string(error.message())}, {"code", std::string(code)}});
    // The view stays valid after the by-value error is gone, because code_of returns string
    // literals.
    return code;
}

}  // namespace corvane::shell
