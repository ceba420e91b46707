#pragma once
// A general asynchronous HTTP client over libcurl. One client owns one curl
// multi handle and one thread of its own that drives it through Asio, so a
// request waits on the network without occupying the caller's thread, and
// connections to a server are kept and reused between requests.
//
//     auto client = HttpClient::build({.total_limit = std::chrono::seconds(30)});
//     auto reply = co_await client->send({.method = "GET", .url = "https://h/x"});
//
// Redirects are never followed; server certificates are checked against the
// system's trust store. Copies of a client share the same connections.
#include "corvane/result.hpp"
#include "corvane/session/error.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::session {

namespace asio = boost::asio;

struct HttpHeader {
    std::string name;
    std::string value;  // an empty value is sent as an empty header
};

struct HttpResponse;

struct HttpRequest {
    std::string method = "GET";  // sent as given
    std::string url;
    std::vector<HttpHeader> headers;
    // Sent when non-empty, or when send_body is set (an empty body with a
    // "Content-Length: 0").
    std::string body;
    bool send_body = false;
    // When set, every received piece of the response body goes here instead
    // of into HttpResponse::body; returning false stops the transfer
    // (HttpError::Kind::Aborted). Called on the client's own thread.
    std::function<bool(std::string_view piece)> on_piece;
    // Like on_piece (and used instead of it when set), also given the final
    // response's status and header fields, which are complete by the time
    // the first piece arrives (HttpResponse::body stays empty).
    std::function<bool(std::string_view piece, const HttpResponse& head)> on_piece_with_head;
};

struct HttpResponse {
    std::uint16_t status = 0;
    // The final response's header fields in arrival order, values with the
    // surrounding white space removed, bytes as received.
    std::vector<HttpHeader> headers;
    std::string body;

    // The first header of that name (ASCII case ignored), or null.
    const std::string* header(std::string_view name) const;
};

struct HttpClientOptions {
    // From sending the request to the end of the response body.
    std::chrono::milliseconds total_limit = std::chrono::seconds(30);
    // Follow up to 10 redirects (http and https only) and answer with the
    // last response. Off for the session, whose callers see a 3xx as it is.
    bool follow_redirects = false;
};

class HttpClient {
public:
    // Fails with HttpError::Kind::Build when libcurl cannot be set up.
    static Result<HttpClient, HttpError> build(HttpClientOptions options = {});

    // Sends one request and waits for the whole answer (or the error). Any
    // status is an answer, 3xx included.
    asio::awaitable<Result<HttpResponse, HttpError>> send(HttpRequest request) const;

    const HttpClientOptions& options() const;

    class Engine;

private:
    explicit HttpClient(std::shared_ptr<Engine> engine) : engine_(std::move(engine)) {}
    std::shared_ptr<Engine> engine_;
};

}  // namespace corvane::session
