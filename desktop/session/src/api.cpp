// The page's API requests (the path rule is in api_path.cpp): bodies, one forwarded request and the
// reply record, and the JSON forms of both records.
#include "internal.hpp"

#include <charconv>

namespace corvane::session {

namespace {

// Turns a page's JSON request into one HTTP request to the server, and the answer into a reply
// record and its JSON form. api_request_from_json fills the request record. send_api_request then
// builds the URL, headers and body from it, sends them once and lets a ReplyBody collect the
// answer while it arrives. A request that cannot be built ends as an error before anything is
// sent. A 401 from the server comes back like other statuses, so refreshing the token is left to
// the caller.
std::string type_name(const nlohmann::json& v) {
    switch (v.type()) {
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::boolean: return "boolean `" + v.dump() + "`";
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
        case nlohmann::json::value_t::number_float: return "floating point `" + v.dump() + "`";
        case nlohmann::json::value_t::string: return "string " + v.dump();
        case nlohmann::json::value_t::array: return "sequence";
        case nlohmann::json::value_t::object: return "map";
        default: return "value";
    }
}

// The comparison is exact, so "get" is refused as an unknown variant rather than read as GET.
Result<ApiMethod, std::string> method_from(const nlohmann::json& v) {
    if (!v.is_string()) return fail("invalid type: " + type_name(v) + ", expected a request method");
    const auto& s = v.get_ref<const std::string&>();
    if (s == "GET") return ApiMethod::Get;
    if (s == "POST") return ApiMethod::Post;
    if (s == "PUT") return ApiMethod::Put;
    if (s == "PATCH") return ApiMethod::Patch;
    if (s == "DELETE") return ApiMethod::Delete;
    return fail("unknown variant `" + s + "`, expected one of `GET`, `POST`, `PUT`, `PATCH`, `DELETE`");
}

Result<std::string, std::string> text_from(const nlohmann::json& v) {
    if (!v.is_string()) return fail("invalid type: " + type_name(v) + ", expected a string");
    return v.get<std::string>();
}

// A null gives an empty optional, the same as leaving the key out of the object form. An empty
// string stays a present value: "body": "" leads to a request with an empty body, not to one
// without a body.
Result<std::optional<std::string>, std::string> optional_text_from(const nlohmann::json& v) {
    if (v.is_null()) return std::optional<std::string>();
    if (!v.is_string()) return fail("invalid type: " + type_name(v) + ", expected a string or null");
    return std::optional<std::string>(v.get<std::string>());
}

// The index in this table is also the position in the array form and the number set_field switches
// on, so a new or moved name has to change in both places.
constexpr std::array<std::string_view, 8> field_names = {"method", "path", "body", "body_base64", "content_type",
                                                         "if_match", "idempotency_key", "if_none_match"};

// Sets field i of the record from its JSON value.
Result<void, std::string> set_field(ApiRequest& r, std::size_t i, const nlohmann::json& v) {
    if (i == 0) {
        auto m = method_from(v);
        if (!m) return fail(std::move(m).error());
        r.method = *m;
        return {};
    }
    if (i == 1) {
        auto p = text_from(v);
        if (!p) return fail(std::move(p).error());
        r.path = std::move(p).value();
        return {};
    }
    auto t = optional_text_from(v);
    if (!t) return fail(std::move(t).error());
    // Indexes 2 to 7 land here, in the order of field_names. For example i = 5, "if_match", takes
    // slots[3].
    std::optional<std::string>* slots[] = {&r.body, &r.body_base64, &r.content_type, &r.if_match,
                                           &r.idempotency_key, &r.if_none_match};
    *slots[i - 2] = std::move(t).value();
    return {};
}

}  // namespace

std::string_view method_name(ApiMethod method) {
    switch (method) {
        case ApiMethod::Get: return "GET";
        case ApiMethod::Post: return "POST";
        case ApiMethod::Put: return "PUT";
        case ApiMethod::Patch: return "PATCH";
        case ApiMethod::Delete: return "DELETE";
    }
    // Reached only by a value that is none of the enumerators, such as one made by a cast.
    return "GET";
}

Result<std::optional<RequestBody>, SessionError> request_body(const ApiRequest& request) {
    const SessionError bad(SessionError::Kind::BadRequest);
    if (!request.body && !request.body_base64) return std::optional<RequestBody>();
    if (request.body && request.body_base64) return fail(bad);
    // A text body goes out as JSON whatever the request's content_type says; that field counts for
    // base64 bodies only.
    if (request.body) return std::optional<RequestBody>(RequestBody{"application/json", *request.body});
    // The estimate below counts padding as if it were data: 4 bytes are written as 8 characters,
    // which gives 8 / 4 * 3 = 6, two too many. The allowance of 2 keeps a padded body of exactly
    // the limit from being refused, and the true size is checked once the bytes are decoded.
    const std::string& text = *request.body_base64;
    // Refuse an oversized body before decoding it.
    if (text.size() / 4 * 3 > max_request_body + 2) return fail(bad);
    auto bytes = base64_decode(text);
    if (!bytes || bytes->size() > max_request_body) return fail(bad);
    std::string content_type = request.content_type.value_or("application/octet-stream");
    if (content_type.size() > 255 || !is_header_safe(content_type)) return fail(bad);
    return std::optional<RequestBody>(RequestBody{std::move(content_type), std::move(*bytes)});
}

namespace {

// The reply record's status and header fields, without the body.
ApiResponse reply_head(const HttpResponse& response) {
    ApiResponse reply;
    reply.status = response.status;
    const std::string* type = response.header("Content-Type");
    if (type != nullptr && is_visible_ascii(*type)) reply.content_type = *type;
    if (const std::string* retry = response.header("Retry-After"); retry != nullptr && is_visible_ascii(*retry))
        reply.retry_after = *retry;
    return reply;
}

// A text body: no usable Content-Type, or one that names JSON or text.
bool text_body(const std::optional<std::string>& content_type) {
    return !content_type || content_type->find("json") != std::string::npos || content_type->starts_with("text/");
}
bool text_body(const ApiResponse& head) { return text_body(head.content_type); }

// The same from the answer's head, without making the record.
bool text_body(const HttpResponse& head) {
    // Has to decide exactly as the overload on the record does. ReplyBody::start uses this one to
    // choose where the pieces go and ReplyBody::reply uses the other to choose where to take them
    // from, so a difference would lose the body.
    const std::string* type = head.header("Content-Type");
    if (type == nullptr || !is_visible_ascii(*type)) return true;
    return type->find("json") != std::string::npos || type->starts_with("text/");
}

}  // namespace

ApiResponse api_response_from(HttpResponse response) {
    ApiResponse reply = reply_head(response);
    if (text_body(reply)) {
        // nlohmann's dump throws by default on a string that is not valid UTF-8, so the text is
        // made valid before it goes into a record that will become JSON.
        reply.body = utf8_lossy_owned(std::move(response.body));
    } else {
        reply.body_base64 = base64_encode(response.body);
    }
    return reply;
}

void ReplyBody::start(const HttpResponse& head) {
    started_ = true;
    binary_ = !text_body(head);
    const std::string* length = head.header("Content-Length");
    std::uint64_t expected = 0;
    if (length == nullptr) return;
    auto [end, ec] = std::from_chars(length->data(), length->data() + length->size(), expected);
    // The length only serves to reserve memory, so one that is malformed, has trailing text or
    // exceeds the bound is ignored and the buffer grows as pieces arrive. Without the bound, a
    // header alone could ask for a huge allocation.
    if (ec != std::errc() || end != length->data() + length->size() || expected > max_answer_body) return;
    if (binary_) {
        writer_.reserve(expected);
    } else {
        text_.reserve(static_cast<std::size_t>(expected));
    }
}

void ReplyBody::add(std::string_view piece, const HttpResponse& head) {
    if (!started_) start(head);
    if (binary_) {
        writer_.add(piece);
    } else {
        text_.append(piece);
    }
}

ApiResponse ReplyBody::reply(HttpResponse head) {
    ApiResponse reply = reply_head(head);
    if (text_body(reply)) {
        // Converted only now, over the whole text, because a character may be split between two
        // pieces. "é" arriving as C3 and then A9 would be damaged if each piece were converted by
        // itself.
        reply.body = utf8_lossy_owned(std::move(text_));
    } else {
        // Must come before base64_ is moved out. Base64 works on groups of 3 bytes and the pieces
        // may end inside one, so the last characters are settled only at the end.
        writer_.finish();
        reply.body_base64 = std::move(base64_);
    }
    return reply;
}

ServerAddress server_address(const url::Url& server) {
    ServerAddress address{server, server.href()};
    address.joins_as_written = address.base.ends_with('/') && address.base.find_first_of("?#") == std::string::npos;
    address.base = trim_trailing_slashes(address.base);
    return address;
}

std::optional<std::string> api_request_url(const ServerAddress& server, std::string_view path) {
    std::string joined;
    joined.reserve(server.base.size() + path.size());
    joined += server.base;
    joined += path;
    // The short way, without a parse: the base comes from a serialized URL and the path holds only
    // what the parser would copy unchanged, so the joined text is already the result. Other paths
    // take the parser's normalized form, or none if it refuses them.
    if (server.joins_as_written && parses_as_written(path)) return joined;
    auto target = url::parse(joined);
    if (!target) return std::nullopt;
    return target->href();
}

std::optional<std::string> api_request_url(const url::Url& server, std::string_view path) {
    return api_request_url(server_address(server), path);
}

namespace {

// The HTTP request for the page's request, or the error that ends it before
// anything is sent. Outside the coroutine below, so that its pieces take no
// room in the coroutine's frame.
Result<HttpRequest, SessionError> api_http_request(const ServerAddress& server, std::string_view access_token,
                                                   const ApiRequest& request) {
    // Checked first, so a bad body is reported as BadRequest even when the URL or a header is
    // unusable too.
    auto body = request_body(request);
    if (!body) return fail(std::move(body).error());

    auto invalid = [](std::string detail) {
        return SessionError::network(HttpError{HttpError::Kind::InvalidRequest, 0, std::move(detail)});
    };
    auto target = api_request_url(server, request.path);
    if (!target) return fail(invalid("the request URL does not parse"));

    HttpRequest http;
    http.method = std::string(method_name(request.method));
    http.url = std::move(*target);
    std::string authorization;
    // sizeof counts the literal's closing NUL, so this is 8 plus the token, one more than the text
    // needs.
    authorization.reserve(sizeof "Bearer " + access_token.size());
    authorization += "Bearer ";
    authorization += access_token;
    if (!is_header_safe(authorization)) return fail(invalid("the access token cannot be sent in a header"));
    // Room for every header this function may set.
    http.headers.reserve(5);
    // Kept out of diagnostics: the client logs no headers.
    http.headers.push_back({"Authorization", std::move(authorization)});
    if (*body) {
        http.headers.push_back({"Content-Type", std::move((*body)->content_type)});
        http.body = std::move((*body)->bytes);
        // Needed for an empty body, which the client would otherwise leave out instead of sending
        // with a length of 0.
        http.send_body = true;
    }
    const std::pair<std::string_view, const std::optional<std::string>*> optional_headers[] = {
        {"If-Match", &request.if_match},
        {"If-None-Match", &request.if_none_match},
        {"idempotency-key", &request.idempotency_key},
    };
    for (const auto& [name, value] : optional_headers) {
        if (!*value) continue;
        if (!is_header_safe(**value)) return fail(invalid("a header value holds a control character"));
        http.headers.push_back({std::string(name), **value});
    }
    http.max_body = max_answer_body;
    return http;
}

// When the transfer fails, the pieces collected so far are dropped; the caller gets the error and
// never a partial body.
Result<ApiResponse, SessionError> api_reply(ReplyBody& body, Result<HttpResponse, HttpError> answer) {
    if (!answer) return fail(SessionError::network(std::move(answer).error()));
    return body.reply(std::move(answer).value());
}

}  // namespace

// The parameters are references and an awaitable starts only when it is awaited, so the arguments
// must stay alive until the await of this call has finished.
asio::awaitable<Result<ApiResponse, SessionError>> send_api_request(const HttpClient& client,
                                                                    const ServerAddress& server,
                                                                    std::string_view access_token,
                                                                    const ApiRequest& request) {
    auto http = api_http_request(server, access_token, request);
    if (!http) co_return fail(std::move(http).error());
    // The body goes straight into the reply's form as it arrives, and no
    // more of it than the bound allows is ever held.
    ReplyBody body_so_far;
    http->on_piece_with_head = [&body_so_far](std::string_view piece, const HttpResponse& head) {
        body_so_far.add(piece, head);
        // Never stops the transfer itself; the size limit is enforced by the client through
        // max_body.
        return true;
    };
    auto answer = co_await client.send(std::move(*http));
    co_return api_reply(body_so_far, std::move(answer));
}

Result<ApiRequest, std::string> api_request_from_json(const nlohmann::json& value) {
    ApiRequest r;
    if (value.is_object()) {
        bool seen[field_names.size()] = {};
        for (std::size_t i = 0; i < field_names.size(); ++i) {
            auto it = value.find(std::string(field_names[i]));
            if (it == value.end()) continue;
            seen[i] = true;
            if (auto set = set_field(r, i, *it); !set) return fail(std::move(set).error());
        }
        // Only these two are required. Other missing keys leave their fields empty, and keys not
        // in field_names are ignored. A value of the wrong type is reported before a missing
        // field, because the loop above runs first.
        if (!seen[0]) return fail(std::string("missing field `method`"));
        if (!seen[1]) return fail(std::string("missing field `path`"));
        return r;
    }
    if (value.is_array()) {
        // Seven values as older pages send them, or eight with if_none_match.
        if (value.size() < 7 || value.size() > 8)
            return fail("invalid length " + std::to_string(value.size()) + ", expected 7 or 8 elements");
        for (std::size_t i = 0; i < value.size(); ++i)
            if (auto set = set_field(r, i, value[i]); !set) return fail(std::move(set).error());
        return r;
    }
    return fail("invalid type: " + type_name(value) + ", expected struct ApiRequest");
}

nlohmann::ordered_json to_json(ApiResponse&& response) {
    auto optional = [](std::optional<std::string>& v) {
        return v ? nlohmann::ordered_json(std::move(*v)) : nlohmann::ordered_json(nullptr);
    };
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    // ordered_json keeps insertion order, so the order of these statements is the order of the
    // keys. Absent values are written as null, so the page finds all five keys in each reply.
    out["status"] = response.status;
    out["body"] = std::move(response.body);
    out["body_base64"] = optional(response.body_base64);
    out["content_type"] = optional(response.content_type);
    out["retry_after"] = optional(response.retry_after);
    return out;
}

// Copies where the overload above moves; keys and their order must stay the same in both.
nlohmann::ordered_json to_json(const ApiResponse& response) {
    auto optional = [](const std::optional<std::string>& v) {
        return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
    };
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["status"] = response.status;
    out["body"] = response.body;
    out["body_base64"] = optional(response.body_base64);
    out["content_type"] = optional(response.content_type);
    out["retry_after"] = optional(response.retry_after);
    return out;
}

ApiResponse unauthenticated_response() {
    ApiResponse r;
    r.status = 401;
    // The status stands both in the record and in this text, so the two have to change together.
    r.body = R"({"type":"about:blank","title":"Unauthorized","status":401,"code":"unauthenticated"})";
    return r;
}

}  // namespace corvane::session
