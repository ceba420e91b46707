#pragma once
// A general asynchronous HTTP client over libcurl. One client owns one curl
// multi handle, whose sockets and timer are watched by Asio on an executor
// that the client is built with (the run time's workers in the program), so a
// request waits on the network without occupying a thread, and connections to
// a server are kept and reused between requests. The request is handed to
// curl on the awaiting task's own thread, and the answer resumes the task on
// the thread that saw it arrive when that thread is one of the task's own
// executor; nothing passes through a thread of the client's own. Built
// without an executor, the client runs one thread of its own instead.
//
//     auto client = HttpClient::build({.total_limit = std::chrono::seconds(30),
//                                      .executor = runtime.executor()});
//     auto reply = co_await client->send({.method = "GET", .url = "https://h/x"});
//
// Redirects are not followed unless asked; server certificates are checked
// against the system's trust store; every socket is opened close-on-exec, so
// child processes inherit none. Copies of a client share the same connections.
#include "corvane/result.hpp"
#include "corvane/session/error.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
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
    // (HttpError::Kind::Aborted). Called on a thread of the client's
    // executor, while the client's other transfers wait: keep it short.
    std::function<bool(std::string_view piece)> on_piece;
    // Like on_piece (and used instead of it when set), also given the final
    // response's status and header fields, which are complete by the time
    // the first piece arrives (HttpResponse::body stays empty).
    std::function<bool(std::string_view piece, const HttpResponse& head)> on_piece_with_head;
    // When non-zero, an answer whose body is longer (by its Content-Length,
    // or by what arrives) fails with HttpError::Kind::TooLarge; reading stops
    // there, so no more than this is ever held.
    std::size_t max_body = 0;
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
    // Where the client's sockets and timer are watched and its curl work
    // runs. Without one, the client starts a thread of its own for them.
    asio::any_io_executor executor = {};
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
