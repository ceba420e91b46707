/*
 * Turns the session library's error values into text in two forms: a fixed sentence for each kind,
 * and a debug string that also carries the details. The debug string starts with the variant name,
 * and three of the kinds add their payload in parentheses, written by the helper for that payload
 * type. Free text inside a payload passes through one quoting helper, so a quote or line break in
 * it cannot blur where a field ends. No state is kept between calls.
 */
#include "corvane/session/error.hpp"

#include <cstdio>

namespace corvane::session {

namespace {

std::string_view http_kind_name(HttpError::Kind kind) {
    switch (kind) {
        case HttpError::Kind::Build: return "Build";
        case HttpError::Kind::InvalidRequest: return "InvalidRequest";
        case HttpError::Kind::Connect: return "Connect";
        case HttpError::Kind::Timeout: return "Timeout";
        case HttpError::Kind::Transfer: return "Transfer";
        case HttpError::Kind::Aborted: return "Aborted";
        case HttpError::Kind::TooLarge: return "TooLarge";
    }
    // Reached only by a value outside the enumerators; with no default label, compilers can warn
    // when a new kind lacks a case.
    return "Transfer";
}

// A text in double quotes with '"', '\' and control bytes escaped.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    // Unsigned on purpose: as a signed char, bytes from 0x80 up would be negative, pass the < 0x20
    // test and be escaped. This way UTF-8 text goes through unchanged.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            // Four characters and the terminating zero fit: a line feed becomes \x0a.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    return out;
}

// An error number has meaning only within its category, so both are written.
std::string debug_io_error(const std::error_code& io) {
    return "IoError { category: " + quoted(io.category().name()) + ", code: " + std::to_string(io.value()) +
           ", message: " + quoted(io.message()) + " }";
}

}  // namespace

std::string debug_http_error(const HttpError& error) {
    std::string out = "HttpError { kind: " + std::string(http_kind_name(error.kind)) +
                      ", curl: " + std::to_string(error.curl_code) + ", detail: " + quoted(error.detail);
    // Status 0 counts as no status and is left out; 502 adds ", status: 502" before the closing
    // brace.
    if (error.status != 0) out += ", status: " + std::to_string(error.status);
    return out + " }";
}

std::string debug_key_store_error(const KeyStoreError& error) {
    return "KeyStoreError { what: " + quoted(error.what) + ", detail: " + quoted(error.detail) + " }";
}

std::string_view variant_name(SessionError::Kind kind) noexcept {
    using K = SessionError::Kind;
    switch (kind) {
        case K::InvalidServer: return "InvalidServer";
        case K::NoRandomness: return "NoRandomness";
        case K::Loopback: return "Loopback";
        case K::Browser: return "Browser";
        case K::Denied: return "Denied";
        case K::TimedOut: return "TimedOut";
        case K::Grant: return "Grant";
        case K::Network: return "Network";
        case K::Protocol: return "Protocol";
        case K::KeyStore: return "KeyStore";
        case K::Forbidden: return "Forbidden";
        case K::BadRequest: return "BadRequest";
    }
    return "Protocol";
}

// Depends on the kind alone, so details such as the HTTP status appear only in the debug text. The
// views point to string literals and stay valid after the error object is gone.
std::string_view session_error_message(SessionError::Kind kind) noexcept {
    using K = SessionError::Kind;
    switch (kind) {
        case K::InvalidServer: return "not a Corvane server address";
        case K::NoRandomness: return "the system has no source of random bytes";
        case K::Loopback: return "the loopback listener failed";
        case K::Browser: return "the system browser could not be opened";
        case K::Denied: return "the person denied access";
        case K::TimedOut: return "the sign-in was not completed in time";
        case K::Grant: return "the server refused the authorization code or refresh token";
        case K::Network: return "the server could not be reached";
        case K::Protocol: return "the server answered in a way this client does not understand";
        case K::KeyStore: return "the key store refused";
        case K::Forbidden: return "the request is not to the Corvane API";
        case K::BadRequest: return "the request body is malformed";
    }
    // The same sentence as for Protocol, in step with the fallback of variant_name.
    return "the server answered in a way this client does not understand";
}

std::string_view SessionError::message() const noexcept { return session_error_message(kind_); }

std::string debug_session_error(const SessionError& error) {
    std::string out(variant_name(error.kind()));
    using K = SessionError::Kind;
    switch (error.kind()) {
        case K::Loopback:
            // Without a stored error a default one is printed, code 0, so the parentheses are
            // always filled.
            out += "(" + debug_io_error(error.io_error() ? *error.io_error() : std::error_code()) + ")";
            break;
        case K::Network:
            out += "(" + debug_http_error(error.http_error() ? *error.http_error() : HttpError{}) + ")";
            break;
        case K::KeyStore:
            out += "(" + debug_key_store_error(error.key_store_error() ? *error.key_store_error() : KeyStoreError{}) +
                   ")";
            break;
        // The other kinds print as the bare name, for example "Denied". A new kind with a payload
        // needs its own case above, as this default keeps the compiler silent about it.
        default: break;
    }
    return out;
}

}  // namespace corvane::session
