#pragma once
// The session's error values: one variant per way a session operation can
// fail, each with a fixed English message for people and a debug form for
// the process's final error output. Three variants carry the error of the
// layer below (the I/O error of the loopback listener, the HTTP client's
// error, the credential store's error); the message never includes it.
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

namespace corvane::session {

// A failure of the HTTP client: it could not be built, the request could not
// be formed or sent, the time limit passed, or the transfer broke off.
struct HttpError {
    enum class Kind : std::uint8_t {
        Build,           // the client could not be set up
        InvalidRequest,  // URL or header value the client refuses to send
        Connect,         // name resolution, TCP or TLS failed
        Timeout,         // the total time limit passed
        Transfer,        // sending the request or receiving the answer broke off
        Aborted,         // a piece callback asked to stop, or the client shut down
        TooLarge,        // the answer's body is longer than the request allows
    };
    Kind kind = Kind::Transfer;
    int curl_code = 0;    // libcurl's CURLcode or CURLMcode; 0 when none
    std::string detail;   // libcurl's own description, for diagnostics only
    // The final answer's status when its status line and header fields had
    // arrived before the failure (so the failure was in its body); 0 when no
    // answer had arrived.
    std::uint16_t status = 0;
};

// "HttpError { kind: Timeout, curl: 28, detail: \"...\" }"
std::string debug_http_error(const HttpError& error);

// A failure of the credential store back-end.
struct KeyStoreError {
    std::string what;  // "TooLong", "NotUtf8", "Service" and the like
    std::string detail;  // the back-end's own message, for diagnostics only
};

// "KeyStoreError { what: \"Service\", detail: \"...\" }"
std::string debug_key_store_error(const KeyStoreError& error);

class SessionError {
public:
    // In declaration order; command codes are assigned per variant.
    enum class Kind : std::uint8_t {
        InvalidServer,
        NoRandomness,
        Loopback,
        Browser,
        Denied,
        TimedOut,
        Grant,
        Network,
        Protocol,
        KeyStore,
        Forbidden,
        BadRequest,
    };

    // A variant that carries nothing (Loopback, Network and KeyStore made
    // this way carry an empty error of their kind).
    SessionError(Kind kind) : kind_(kind) {}  // NOLINT: implicit on purpose

    static SessionError loopback(std::error_code io) { return SessionError(Kind::Loopback, io); }
    static SessionError network(HttpError http) { return SessionError(Kind::Network, std::move(http)); }
    static SessionError key_store(KeyStoreError store) { return SessionError(Kind::KeyStore, std::move(store)); }

    Kind kind() const noexcept { return kind_; }

    // The carried errors; null unless the variant carries one.
    const std::error_code* io_error() const { return std::get_if<std::error_code>(&carried_); }
    const HttpError* http_error() const { return std::get_if<HttpError>(&carried_); }
    const KeyStoreError* key_store_error() const { return std::get_if<KeyStoreError>(&carried_); }

    // The display form: the variant's fixed message, nothing appended.
    std::string_view message() const noexcept;

    friend bool operator==(const SessionError& e, Kind k) noexcept { return e.kind_ == k; }

private:
    using Carried = std::variant<std::monostate, std::error_code, HttpError, KeyStoreError>;
    SessionError(Kind kind, Carried carried) : kind_(kind), carried_(std::move(carried)) {}

    Kind kind_;
    Carried carried_;
};

// The variant's name: "InvalidServer", "Network", ...
std::string_view variant_name(SessionError::Kind kind) noexcept;

// The fixed message of a variant ("not a Corvane server address", ...).
std::string_view session_error_message(SessionError::Kind kind) noexcept;

// The debug form: the variant's name, and for Loopback, Network and KeyStore
// the carried error's debug form in parentheses, e.g.
// "Network(HttpError { kind: Connect, curl: 7, detail: \"...\" })".
std::string debug_session_error(const SessionError& error);

}  // namespace corvane::session
