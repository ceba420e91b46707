#pragma once
// The session library's inner pieces, shared between its sources and its
// tests. Nothing here is part of the public headers.
#include "corvane/session/session.hpp"

#include <boost/asio/ip/tcp.hpp>

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::session {

inline constexpr std::string_view log_target_session = "corvane_desktop_session::session";
inline constexpr std::string_view log_target_loopback = "corvane_desktop_session::loopback";

// ---------------------------------------------------------------- encodings

// Standard alphabet with padding.
std::string base64_encode(std::string_view bytes);
// Standard alphabet; the closing "=" characters are required and the
// leftover bits must be zero. None for any other text.
std::optional<std::string> base64_decode(std::string_view text);
// URL-safe alphabet without padding.
std::string base64url_encode(std::string_view bytes);

// Standard Base64 with padding, appended to out piece by piece as the bytes
// arrive; the text is complete after finish().
class Base64Writer {
public:
    explicit Base64Writer(std::string& out) : out_(out) {}
    // Room for the text of this many more bytes.
    void reserve(std::uint64_t total);
    void add(std::string_view bytes);
    void finish();

private:
    std::string& out_;
    unsigned char carry_[3] = {};
    std::size_t carried_ = 0;
};

// Invalid UTF-8 sequences replaced by U+FFFD (maximal subparts, as the
// Encoding Standard's decoder does).
std::string utf8_lossy(std::string_view bytes);
// The same, keeping the bytes themselves when they are valid already.
std::string utf8_lossy_owned(std::string bytes);

// The code point that starts at i and its length in bytes; length 0 for an
// invalid sequence.
std::pair<char32_t, std::size_t> decode_at(std::string_view s, std::size_t i);
// Unicode white space (TAB to CR, space, NEL, NBSP, ...).
bool is_unicode_space(char32_t c);

// Equal when compared with ASCII letters folded to lower case.
bool ascii_iequal(std::string_view a, std::string_view b);
// 0x20..0x7E and TAB only.
bool is_visible_ascii(std::string_view text);
// No byte below 0x20 other than TAB, no 0x7F.
bool is_header_safe(std::string_view text);

// ---------------------------------------------------------------- forwarding

// check_api_path: success, or Forbidden.
Result<void, SessionError> check_api_path(std::string_view path);
// A path (with its query) that the URL parser leaves exactly as written under any special scheme
// and host: only characters it keeps as they are, no segment it could take for a dot segment.
bool parses_as_written(std::string_view path);

struct RequestBody {
    std::string content_type;
    std::string bytes;
};
inline constexpr std::size_t max_request_body = 26'214'400;
// The longest answer body that api_request passes on (before Base64): room
// for the largest attachment (25 MiB) and then some. A longer answer is not
// read on and ends as Network (HttpError::Kind::TooLarge).
inline constexpr std::size_t max_answer_body = 32 * 1024 * 1024;
// None when the request has no body; BadRequest for the malformed ones.
Result<std::optional<RequestBody>, SessionError> request_body(const ApiRequest& request);

// A server address and its written form without the trailing "/" (what join_url makes of it),
// made once for the many requests that go to it.
struct ServerAddress {
    url::Url url;
    std::string base;
    // The written form ends its path with "/" and has neither query nor fragment: a path joined
    // to it that the parser would keep as written makes the request's address as it is.
    bool joins_as_written = false;
};
ServerAddress server_address(const url::Url& server);

// The address a page's request goes to: the server's address joined with the path, as the URL
// parser writes it (none when it does not parse). A path and query made only of characters that
// the parser keeps as they are, with no segment it could take for a dot segment, already are that
// form and are not parsed again.
std::optional<std::string> api_request_url(const ServerAddress& server, std::string_view path);
std::optional<std::string> api_request_url(const url::Url& server, std::string_view path);

// One request with the bearer token; turns the answer into the reply record.
asio::awaitable<Result<ApiResponse, SessionError>> send_api_request(const HttpClient& client,
                                                                    const ServerAddress& server,
                                                                    std::string_view access_token,
                                                                    const ApiRequest& request);
// The reply record for one HTTP answer (text or binary body by type).
ApiResponse api_response_from(HttpResponse response);

// An answer's body made into the reply record's form while it arrives: text
// bodies collected as they are, binary ones Base64-encoded piece by piece
// into the record's own buffer, so the raw bytes of a binary body are never
// held whole. add() for every piece (head: the answer's status and header
// fields), then reply() once.
class ReplyBody {
public:
    ReplyBody() = default;
    ReplyBody(const ReplyBody&) = delete;  // writer_ points into the object itself
    ReplyBody& operator=(const ReplyBody&) = delete;

    void add(std::string_view piece, const HttpResponse& head);
    ApiResponse reply(HttpResponse head);

private:
    void start(const HttpResponse& head);

    bool started_ = false;
    bool binary_ = false;
    std::string text_;
    std::string base64_;
    Base64Writer writer_{base64_};
};

// The 401 rule around send_api_request.
asio::awaitable<Result<ApiResponse, SessionError>> authorized_request(Session& session, ApiRequest request);

// ---------------------------------------------------------------- tokens

struct Tokens {
    std::string access_token;
    std::string refresh_token;
};
// A 400 answer of the token endpoint: the code or refresh token was refused.
struct Refused {};

// Parses the endpoint's JSON answer; none when it is not a Tokens object.
std::optional<Tokens> parse_tokens(std::string_view body);

using FormPairs = std::vector<std::pair<std::string, std::string>>;
asio::awaitable<Result<std::variant<Tokens, Refused>, SessionError>> request_tokens(const HttpClient& client,
                                                                                   const url::Url& server,
                                                                                   const FormPairs& form);
// The refresh token to the store, then server and access token to memory.
asio::awaitable<Result<void, SessionError>> store_tokens(Session& session, const url::Url& server,
                                                         const Tokens& tokens);

// ---------------------------------------------------------------- sign-in

// SHA-256 of the verifier's characters, URL-safe Base64 without padding.
std::string pkce_challenge(std::string_view verifier);
struct ConsentParams {
    std::string redirect_uri;
    std::string challenge;
    std::string state;
    std::string device_label;
};
std::string consent_url(const url::Url& server, const ConsentParams& params);
// The computer's host name, invalid UTF-8 replaced; "" when unreadable.
std::string host_device_label();

// ---------------------------------------------------------------- loopback

struct CallbackOutcome {
    enum class Kind { Code, Denied, Invalid };
    Kind kind = Kind::Invalid;
    std::string code;  // for Code

    static CallbackOutcome invalid() { return {}; }
    static CallbackOutcome denied() { return {Kind::Denied, {}}; }
    static CallbackOutcome with_code(std::string code) { return {Kind::Code, std::move(code)}; }
};

CallbackOutcome parse_callback(std::string_view request, std::string_view expected_state);

enum class PageLanguage { En, De, Ru };
PageLanguage page_language(std::string_view request);
std::string_view language_code(PageLanguage language);

std::string confirmation_page(std::string_view request, const CallbackOutcome& outcome);
// Status line, headers, empty line, page.
std::string confirmation_answer(std::string_view request, const CallbackOutcome& outcome);

// Reads one request from the connection (the header block, at most a little
// over 16 KiB), answers it and closes the connection. limit bounds the whole
// exchange: when it passes, reading stops and the request counts as empty.
asio::awaitable<CallbackOutcome> serve_connection(std::shared_ptr<asio::ip::tcp::socket> socket,
                                                  std::string_view expected_state,
                                                  std::chrono::milliseconds limit);

// The user that owns the other end of a TCP connection between two loopback
// endpoints of this machine, from the kernel's socket diagnostics (the
// NETLINK_INET_DIAG lookup of the peer's socket); none when the kernel does
// not know that socket (it is gone, or it is not on this machine).
std::optional<uid_t> loopback_peer_uid(const asio::ip::tcp::endpoint& local, const asio::ip::tcp::endpoint& remote);

// A listening socket on 127.0.0.1 with a port that the system picks, created
// close-on-exec, so that no program the process starts inherits it.
Result<void, std::error_code> open_loopback_listener(asio::ip::tcp::acceptor& acceptor);

// Accepts the next connection as a close-on-exec socket (accept4), waiting
// for it asynchronously. An accept that would block is retried.
asio::awaitable<boost::system::error_code> accept_cloexec(asio::ip::tcp::acceptor& acceptor,
                                                          asio::ip::tcp::socket& connection);

}  // namespace corvane::session
