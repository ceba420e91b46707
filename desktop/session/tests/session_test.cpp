// The session against a server of its own: the token endpoint, forwarded
// requests, the 401 rule, sign-out and the stored server.
#include "fake_api.hpp"

#include "corvane/log.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <atomic>
#include <future>

namespace corvane::testing {
namespace {

using session::FormPairs;
using session::Refused;
using session::Tokens;
using Kind = SessionError::Kind;

// ---------------------------------------------------------------- token endpoint

class TokenEndpoint : public SessionFixture {
protected:
    // Sends one form to the fixture's server on the run time and waits for the result. There are
    // three ways out: a pair of tokens, Refused as a successful result, or a SessionError. The
    // lambda refers to u and form, which live until run_task has returned.
    Result<std::variant<Tokens, Refused>, SessionError> ask(const FormPairs& form) {
        url::Url u = server_url();
        return run_task(runtime, [&] { return session::request_tokens(session->client(), u, form); });
    }
};

TEST_F(TokenEndpoint, AnswersByStatusAndBody) {
    // The difference between Refusal and ProtocolError has consequences: a refused refresh deletes
    // the stored token, while a protocol error leaves it in place, as the tests of the 401 rule
    // show.
    struct Case {
        const char* name;
        TestResponse answer;
        enum { Pair, Refusal, ProtocolError } outcome;
    };
    // Announces 200 bytes but holds only 25, so the client has the status and then loses the
    // connection in the middle of the body.
    auto broken = [](int status) {
        TestResponse r = TestResponse::json(status, R"({"access_token":"A","refr)");
        r.announced_length = 200;
        return r;
    };
    // The body would pass as a valid pair, so a client that looked at the body without the status
    // would yield tokens here. A client that followed the Location would send a second request and
    // fail the count below.
    auto with_location = [] {
        TestResponse r = TestResponse::json(302, R"({"access_token":"x","refresh_token":"y"})");
        r.headers.emplace_back("Location", "/api/v1/oauth/token2");
        return r;
    };
    // A success status needs both tokens, each a string and present once; extra keys do no harm.
    // 400 means refusal whatever its body holds, even if the body breaks off, because the status
    // has already said so. Every other status is a protocol error, 401 and 403 included.
    const Case cases[] = {
        {"200 with extra keys", TestResponse::json(200, R"({"token_type":"Bearer","access_token":"A",)"
                                                        R"("expires_in":900,"refresh_token":"R","scope":null})"),
         Case::Pair},
        {"201 is a success too", TestResponse::json(201, R"({"access_token":"A","refresh_token":"R"})"), Case::Pair},
        {"200 without refresh_token", TestResponse::json(200, R"({"access_token":"A"})"), Case::ProtocolError},
        {"200 without access_token", TestResponse::json(200, R"({"refresh_token":"R"})"), Case::ProtocolError},
        {"200 with a key twice",
         TestResponse::json(200, R"({"access_token":"A","refresh_token":"R","access_token":"B"})"),
         Case::ProtocolError},
        {"200 with a number", TestResponse::json(200, R"({"access_token":1,"refresh_token":"R"})"),
         Case::ProtocolError},
        {"200 with an array", TestResponse::json(200, R"([{"access_token":"A","refresh_token":"R"}])"),
         Case::ProtocolError},
        {"200 not JSON", TestResponse::json(200, "access_token=A&refresh_token=R"), Case::ProtocolError},
        {"204 without a body", TestResponse{204, {}, "", {}}, Case::ProtocolError},
        {"400 with a JSON body", TestResponse::json(400, R"({"error":"invalid_grant"})"), Case::Refusal},
        {"400 with an empty body", TestResponse{400, {}, "", {}}, Case::Refusal},
        {"400 with an HTML body", TestResponse{400, {{"Content-Type", "text/html"}}, "<p>no</p>", {}},
         Case::Refusal},
        {"401", TestResponse::json(401, R"({"error":"invalid_client"})"), Case::ProtocolError},
        {"403", TestResponse::json(403, "{}"), Case::ProtocolError},
        {"302 redirect", with_location(), Case::ProtocolError},
        {"500", TestResponse::json(500, "{}"), Case::ProtocolError},
        // The connection breaks in the body, after the status has arrived.
        {"200 whose body breaks off", broken(200), Case::ProtocolError},
        {"400 whose body breaks off", broken(400), Case::Refusal},
        {"500 whose body breaks off", broken(500), Case::ProtocolError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        api.token_answer = [&](const TestRequest&) { return c.answer; };
        // The count for "/" takes in requests to the paths below it: one request to the token
        // endpoint raises it by one, and one more to a redirect target would raise it by two.
        int before = server->count("/");
        auto answer = ask({{"grant_type", "refresh_token"}, {"refresh_token", "r0"}});
        EXPECT_EQ(server->count("/"), before + 1) << "one request, no redirect followed";
        switch (c.outcome) {
            case Case::Pair:
                // ASSERT and not EXPECT, because the next lines read the result, which holds no
                // value after an error.
                ASSERT_TRUE(answer.ok()) << session::debug_session_error(answer.error());
                ASSERT_TRUE(std::holds_alternative<Tokens>(*answer));
                EXPECT_EQ(std::get<Tokens>(*answer).access_token, "A");
                EXPECT_EQ(std::get<Tokens>(*answer).refresh_token, "R");
                break;
            case Case::Refusal:
                ASSERT_TRUE(answer.ok()) << session::debug_session_error(answer.error());
                EXPECT_TRUE(std::holds_alternative<Refused>(*answer));
                break;
            case Case::ProtocolError:
                ASSERT_FALSE(answer.ok());
                EXPECT_EQ(answer.error().kind(), Kind::Protocol);
                break;
        }
    }
}

TEST_F(TokenEndpoint, PostsTheFormWithoutAuthorization) {
    // The token contains the characters that form encoding must change: "+" becomes %2B, "/" %2F
    // and "=" %3D, and the space becomes "+". Sent unchanged, the "+" would reach the server as a
    // space and the token would be a different one. The pairs keep their order.
    auto answer = ask({{"grant_type", "refresh_token"}, {"refresh_token", "r0+/= x"}});
    ASSERT_TRUE(answer.ok());
    auto requests = server->requests();
    ASSERT_EQ(requests.size(), 1u);
    const TestRequest& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.target, "/api/v1/oauth/token");
    ASSERT_NE(r.header("Content-Type"), nullptr);
    EXPECT_EQ(*r.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(r.body, "grant_type=refresh_token&refresh_token=r0%2B%2F%3D+x");
    // A token request carries its credentials in the form, so no bearer header belongs on it.
    EXPECT_EQ(r.header("Authorization"), nullptr);
}

TEST_F(TokenEndpoint, UnreachableServerIsNetwork) {
    // Nothing is expected to listen on port 1 of the loopback address, so the connection is
    // refused at once. The address itself is valid, which keeps this a test of connecting and not
    // of parsing.
    auto u = session::parse_server_address("http://127.0.0.1:1");
    ASSERT_TRUE(u.ok());
    FormPairs form = {{"grant_type", "refresh_token"}};
    auto answer = run_task(runtime, [&] { return session::request_tokens(session->client(), *u, form); });
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().kind(), Kind::Network);
    ASSERT_NE(answer.error().http_error(), nullptr);
    // The Network error keeps the HTTP error beneath it, so a failed connect can be told from a
    // timeout, which SlowerThanTheLimitIsNetwork checks in the same way.
    EXPECT_EQ(answer.error().http_error()->kind, session::HttpError::Kind::Connect);
}

// ---------------------------------------------------------------- forwarding

using Forwarding = SessionFixture;

TEST_F(Forwarding, SendsTheBearerTokenBodyAndPreconditions) {
    // Called without arguments, this leaves the session with access token a0 and refresh token r0,
    // which the expectations here and in the sign-out tests rely on.
    signed_in();
    ApiRequest r;
    r.method = ApiMethod::Put;
    // The escape in the query has to arrive as %20. Decoding and encoding the target again on the
    // way could turn it into "+" or a bare space.
    r.path = "/api/v1/tickets/7/draft?x=%20y";
    r.body = R"({"text":"hallo"})";
    r.content_type = "text/plain";  // not used for a text body
    // The quotes are part of an entity tag, so they must reach the server inside the header value.
    r.if_match = "\"3\"";
    r.if_none_match = "*";
    r.idempotency_key = "k-1";
    auto reply = request(r);
    ASSERT_TRUE(reply.ok()) << session::debug_session_error(reply.error());
    EXPECT_EQ(reply->status, 200);

    auto requests = server->requests();
    ASSERT_EQ(requests.size(), 1u);
    const TestRequest& seen = requests[0];
    EXPECT_EQ(seen.method, "PUT");
    EXPECT_EQ(seen.target, "/api/v1/tickets/7/draft?x=%20y");
    EXPECT_EQ(seen.body, R"({"text":"hallo"})");
    auto header = [&](const char* name) { return seen.header(name) ? *seen.header(name) : std::string("<none>"); };
    EXPECT_EQ(header("Authorization"), "Bearer a0");
    EXPECT_EQ(header("Content-Type"), "application/json");
    EXPECT_EQ(header("If-Match"), "\"3\"");
    EXPECT_EQ(header("If-None-Match"), "*");
    EXPECT_EQ(header("idempotency-key"), "k-1");
}

TEST_F(Forwarding, OmitsAbsentPreconditionsAndSendsBinaryBodies) {
    signed_in();
    ApiRequest r;
    r.method = ApiMethod::Post;
    r.path = "/api/v1/files";
    // AAEC decodes to the bytes 00 01 02 and /w== to ff. The body thus has a NUL and a byte that
    // is not valid UTF-8, and would be damaged if it were handled as text anywhere.
    r.body_base64 = "AAEC/w==";
    auto reply = request(r);
    ASSERT_TRUE(reply.ok());
    auto seen = server->requests().at(0);
    // The length is given because the data starts with a NUL; without it the string would be
    // empty.
    EXPECT_EQ(seen.body, std::string("\x00\x01\x02\xff", 4));
    // With no content type set, a binary body goes out as application/octet-stream. A text body is
    // always sent as JSON, whatever type the request names, as the test above shows.
    EXPECT_EQ(*seen.header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(seen.header("If-Match"), nullptr);
    EXPECT_EQ(seen.header("If-None-Match"), nullptr);
    EXPECT_EQ(seen.header("idempotency-key"), nullptr);

    // An empty type is not the same as an absent one: absent selects the default, empty is passed
    // on as it is.
    r.content_type = "";
    ASSERT_TRUE(request(r).ok());
    seen = server->requests().at(1);
    ASSERT_NE(seen.header("Content-Type"), nullptr) << "an empty content type is sent as an empty header";
    EXPECT_EQ(*seen.header("Content-Type"), "");
}

TEST_F(Forwarding, EveryMethodGoesOutUnderItsName) {
    signed_in();
    for (auto [method, name] : {std::pair{ApiMethod::Get, "GET"}, std::pair{ApiMethod::Post, "POST"},
                                std::pair{ApiMethod::Put, "PUT"}, std::pair{ApiMethod::Patch, "PATCH"},
                                std::pair{ApiMethod::Delete, "DELETE"}}) {
        // The helper supplies a complete request, of which only the method is replaced; the loop
        // therefore also sends POST, PUT and PATCH without a body.
        ApiRequest r = get("/api/v1/x");
        r.method = method;
        ASSERT_TRUE(request(r).ok()) << name;
        EXPECT_EQ(server->requests().back().method, name);
    }
}

TEST_F(Forwarding, TextOrBinaryRepliesByContentType) {
    signed_in();
    // Twelve bytes that are not valid UTF-8 at the end: e2 announces a three-byte character, but
    // 28 is a plain "(", and a1 is a continuation byte with nothing before it. Read as text, e2
    // and a1 each become U+FFFD and the "(" stays.
    const std::string bytes("%PDF-1.7\n\xe2\x28\xa1", 12);
    // A missing header counts as text but an empty one as binary, so type has to tell the two
    // apart. The last row shows that the comparison heeds case: Application/Json is not taken for
    // JSON and comes back as Base64.
    struct Case {
        std::optional<std::string> type;
        bool text;
    } cases[] = {
        {"application/problem+json", true}, {"text/html; charset=utf-8", true}, {std::nullopt, true},
        {"application/pdf", false},         {"image/png", false},               {"", false},
        {"Application/Json", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type.value_or("<none>"));
        api.api_answer = [&](const TestRequest&) {
            TestResponse t{200, {}, bytes, {}};
            if (c.type) t.headers.emplace_back("Content-Type", *c.type);
            return t;
        };
        auto reply = request(get("/api/v1/files/1"));
        ASSERT_TRUE(reply.ok());
        EXPECT_EQ(reply->content_type, c.type);
        // Exactly one of the two fields carries the content. A text reply has no Base64 at all,
        // and a binary reply has an empty body, so a reader can tell them apart by whether
        // body_base64 is set.
        if (c.text) {
            EXPECT_EQ(reply->body, "%PDF-1.7\n\xef\xbf\xbd(\xef\xbf\xbd");
            EXPECT_EQ(reply->body_base64, std::nullopt);
        } else {
            EXPECT_EQ(reply->body, "");
            EXPECT_EQ(reply->body_base64, session::base64_encode(bytes));
        }
    }
}

TEST_F(Forwarding, StatusesAndRetryAfterComeBackAsTheyAre) {
    signed_in();
    // 401 is left out because it is the one status that is not simply passed on: it sets off a
    // refresh, which has its own tests below.
    for (int status : {204, 304, 404, 409, 412, 429, 500}) {
        SCOPED_TRACE(status);
        api.api_answer = [&](const TestRequest&) {
            // 204 and 304 have no body by the rules of HTTP, so for these the fake server sends
            // none and the reply's body must be empty.
            TestResponse t = TestResponse::json(status, status == 204 || status == 304 ? "" : R"({"code":"x"})");
            t.headers.emplace_back("Retry-After", "30");
            return t;
        };
        auto reply = request(get("/api/v1/x"));
        ASSERT_TRUE(reply.ok());
        EXPECT_EQ(reply->status, status);
        EXPECT_EQ(reply->retry_after, "30");
        if (status == 204 || status == 304) {
            EXPECT_EQ(reply->body, "");
        }
    }
}

TEST_F(Forwarding, RedirectIsReturnedAsItIs) {
    signed_in();
    api.api_answer = [](const TestRequest& r) {
        // Any other target is answered with a recognisable 200, so a client that followed the
        // redirect would return that in place of the 302.
        if (r.target != "/api/v1/old") return TestResponse::json(200, R"({"followed":true})");
        TestResponse t{302, {{"Location", "/api/v1/new"}, {"Content-Type", "text/plain"}}, "moved", {}};
        return t;
    };
    auto reply = request(get("/api/v1/old"));
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(reply->status, 302);
    EXPECT_EQ(reply->body, "moved");
    EXPECT_EQ(reply->content_type, "text/plain");
    EXPECT_EQ(server->requests().size(), 1u) << "nothing is fetched from the redirect target";
}

TEST_F(Forwarding, SlowerThanTheLimitIsNetwork) {
    // The limit of 300 ms is far below the server's delay of three seconds, so the answer cannot
    // arrive in time.
    start(std::chrono::milliseconds(300));
    signed_in();
    api.api_answer = [](const TestRequest&) {
        TestResponse t = TestResponse::json(200, "{}");
        t.delay = std::chrono::seconds(3);
        return t;
    };
    auto began = std::chrono::steady_clock::now();
    auto reply = request(get("/api/v1/slow"));
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().kind(), Kind::Network);
    ASSERT_NE(reply.error().http_error(), nullptr);
    EXPECT_EQ(reply.error().http_error()->kind, session::HttpError::Kind::Timeout);
    // Shows that the limit itself ended the wait: a request that sat out the delay would have
    // taken at least three seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(3));
}

TEST_F(Forwarding, RefusedRequestsSendNothing) {
    signed_in();
    struct Case {
        const char* name;
        ApiRequest request;
        Kind error;
    };
    // Each body is valid on its own, "{}" as text and "AAAA" as Base64, so it is having both that
    // is refused.
    ApiRequest both = get("/api/v1/x");
    both.method = ApiMethod::Post;
    both.body = "{}";
    both.body_base64 = "AAAA";
    ApiRequest bad_base64 = get("/api/v1/x");
    // Padded Base64 comes in groups of four characters; these three would need a "=" after them.
    bad_base64.body_base64 = "AAA";
    // Removing the dot segments gives /api/admin, which is outside /api/v1/. A check of the prefix
    // alone would let this path pass.
    ApiRequest traversal = get("/api/v1/../admin");
    ApiRequest elsewhere = get("/oauth/consent");
    ApiRequest control_in_if_match = get("/api/v1/x");
    // CR LF ends a header line, so the rest of this value would be sent as a header of its own.
    control_in_if_match.if_match = "\"1\"\r\nX-Injected: 1";
    ApiRequest control_in_key = get("/api/v1/x");
    control_in_key.idempotency_key = "k\x7f";
    ApiRequest control_in_if_none_match = get("/api/v1/x");
    control_in_if_none_match.if_none_match = "*\n";
    // The kind tells which check refused the request: the body gives BadRequest, the path
    // Forbidden, and a header value that cannot be sent Network, although nothing has gone over
    // the network.
    const Case cases[] = {
        {"both bodies", both, Kind::BadRequest},
        {"unpadded Base64", bad_base64, Kind::BadRequest},
        {"traversal", traversal, Kind::Forbidden},
        {"not the API", elsewhere, Kind::Forbidden},
        {"control character in If-Match", control_in_if_match, Kind::Network},
        {"DEL in idempotency-key", control_in_key, Kind::Network},
        {"newline in If-None-Match", control_in_if_none_match, Kind::Network},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = request(c.request);
        ASSERT_FALSE(reply.ok());
        EXPECT_EQ(reply.error().kind(), c.error);
    }
    // Checked once after the loop, which covers all rows: a single request sent by any of them
    // would be counted here.
    EXPECT_EQ(server->requests().size(), 0u);
}

TEST_F(Forwarding, UnreachableServerIsNetwork) {
    signed_in();
    // Done after signing in, so the session still holds the address of the server that is now
    // gone. The access token is in memory too, so it is the forwarded request itself that fails
    // and not a refresh.
    server.reset();  // the port is closed now
    auto reply = request(get("/api/v1/x"));
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().kind(), Kind::Network);
}

// Each request goes to the server and with the token that the state holds when it starts, however
// often they change: to another server, to one whose address has a path, back again, and after a
// sign-out to the stored server once more.
TEST_F(Forwarding, RequestsFollowTheStatesServerAndToken) {
    signed_in();
    TestServer other([](const TestRequest& r) { return TestResponse::json(200, R"({"at":"other"})"); }, 2);
    // Replaces server and token in one change, so no request can meet the new server together with
    // the old token.
    auto set_state = [&](std::optional<url::Url> server, std::optional<std::string> token) {
        run_task(runtime, [&]() -> asio::awaitable<void> {
            // A named local of the coroutine, so it lives until change_state has completed.
            const std::function<void(session::SessionState&)> change = [&](session::SessionState& s) {
                s.server = server;
                s.access_token = token;
            };
            co_await session->change_state(change);
        });
    };
    // The servers' ports are known only at run time, so the rows use placeholders that address()
    // fills in. A row without a server leaves the state as it is; the first one uses this to test
    // the state left by signing in.
    struct Step {
        const char* name;
        std::optional<std::string> server;  // "<own>", "<other>" or an address under "<other>"
        std::optional<std::string> token;
        const TestServer* expected;         // null: answered locally with the 401
        const char* target;
        const char* authorization;
    } steps[] = {
        {"the signed-in server", std::nullopt, std::nullopt, nullptr, "/api/v1/a", "Bearer a0"},
        {"another server and token", "<other>", "b0", &other, "/api/v1/b", "Bearer b0"},
        {"the same server, another token", "<other>", "b1", &other, "/api/v1/c", "Bearer b1"},
        {"an address with a path", "<other>/base/", "b2", &other, "/base/api/v1/d", "Bearer b2"},
        {"back to the first", "<own>", "a0", nullptr, "/api/v1/e", "Bearer a0"},
    };
    auto address = [&](const std::string& text) {
        // "<own>" is replaced as a whole. For the other server only the placeholder is cut off and
        // the rest appended, so "<other>/base/" becomes its base address followed by "/base/".
        std::string own = server->base_url(), elsewhere = other.base_url();
        std::string written = text == "<own>" ? own : elsewhere + text.substr(std::string("<other>").size());
        auto parsed = url::parse(written);
        EXPECT_TRUE(parsed.ok()) << written;
        return *parsed;
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.server) set_state(address(*step.server), step.token);
        // A null pointer in the row stands for the fixture's own server, which is the one expected
        // to receive the first and the last step.
        const TestServer& expected = step.expected != nullptr ? *step.expected : *server;
        auto before = expected.requests().size();
        // The caller always asks for a path that begins with /api/v1/. For the target
        // /base/api/v1/d the request is /api/v1/d, and the session has to put the /base of the
        // server's address in front of it.
        std::string path = std::string(step.target).substr(std::string(step.target).find("/api/v1/"));
        auto reply = request(get(path));
        ASSERT_TRUE(reply.ok()) << session::debug_session_error(reply.error());
        EXPECT_EQ(reply->status, 200);
        auto requests = expected.requests();
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().target, step.target);
        EXPECT_EQ(*requests.back().header("Authorization"), step.authorization);
    }
    // The own server received steps a and e, the other one b, c and d. The totals show that no
    // step reached a second server besides the one it was meant for.
    EXPECT_EQ(server->requests().size(), 2u);
    EXPECT_EQ(other.requests().size(), 3u);

    // Signed out: the next request reads the stored server again and refreshes there.
    auto out = run_task(runtime, [&] { return session::sign_out(*session); });
    ASSERT_TRUE(out.ok());
    // Signing out deleted the refresh token but kept the server entry, so putting the token back
    // is enough for a cold start. The request below then finds no access token in memory, reads
    // the store and refreshes first.
    store->set("refresh_token", "r0");
    api.reset();
    auto reply = request(get("/api/v1/f"));
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(reply->status, 200);
    // The refresh came before it, so the forwarded request is the last one the server saw; the
    // other server's count stays at three.
    EXPECT_EQ(server->requests().back().target, "/api/v1/f");
    EXPECT_EQ(other.requests().size(), 3u);
}

// ---------------------------------------------------------------- the 401 rule

using Unauthorized = SessionFixture;

TEST_F(Unauthorized, RefreshesOnceAndSendsAgain) {
    // The fake server answers the access token "stale" with 401 and accepts r0 for a refresh.
    // Three requests follow: the first send, the refresh and the second send with the new token
    // a1.
    signed_in("stale", "r0");
    auto reply = request(get("/api/v1/me"));
    ASSERT_TRUE(reply.ok()) << session::debug_session_error(reply.error());
    EXPECT_EQ(reply->status, 200);

    auto requests = server->requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(*requests[0].header("Authorization"), "Bearer stale");
    EXPECT_EQ(requests[1].target, "/api/v1/oauth/token");
    EXPECT_EQ(requests[1].form(), (FormPairs{{"grant_type", "refresh_token"}, {"refresh_token", "r0"}}));
    EXPECT_EQ(*requests[2].header("Authorization"), "Bearer a1");

    // The refresh token is used up by the refresh, so its successor has to be in the store;
    // otherwise the next start would offer r0 again.
    EXPECT_EQ(store->get("refresh_token"), "r1");
    EXPECT_EQ(state().access_token, "a1");
    EXPECT_EQ(store->get("access_token"), std::nullopt) << "the access token stays in memory";
}

TEST_F(Unauthorized, SecondUnauthorizedIsReturnedAsItIs) {
    signed_in("stale", "r0");
    // Every API request gets this 401, whichever token it carries, while the token endpoint still
    // works. So the refresh succeeds and the second send fails too, which must end the matter and
    // not start a loop.
    api.api_answer = [](const TestRequest&) { return TestResponse::json(401, R"({"code":"account_locked"})"); };
    auto reply = request(get("/api/v1/me"));
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(reply->status, 401);
    // The server's own body comes back and not the local 401, so the caller can see the reason it
    // gave.
    EXPECT_EQ(reply->body, R"({"code":"account_locked"})");
    EXPECT_EQ(reply->content_type, "application/json");
    EXPECT_EQ(server->count("/api/v1/oauth/token"), 1) << "no second refresh";
    EXPECT_EQ(server->count("/api/v1/me"), 2);
}

TEST_F(Unauthorized, RefusedRefreshDeletesTheTokenAndAnswersTheLocal401) {
    // The token endpoint refuses the refresh token "revoked". This means the session is over,
    // which is an ordinary reply with status 401 to the caller and not an error.
    signed_in("stale", "revoked");
    auto reply = request(get("/api/v1/me"));
    ASSERT_TRUE(reply.ok());
    // The reply is the one made locally; the body of the server's first 401 is not passed on.
    EXPECT_EQ(*reply, session::unauthenticated_response());
    EXPECT_EQ(store->get("refresh_token"), std::nullopt);
    EXPECT_EQ(store->get("server"), server->base_url());
    session::SessionState s = state();
    // Token and store are cleared together. If the stale access token stayed in memory, each later
    // request would go through another 401 and another refused refresh.
    EXPECT_EQ(s.access_token, std::nullopt);
    ASSERT_TRUE(s.server.has_value()) << "the server stays";

    // The next request answers at once: no access token, no refresh token.
    int before = static_cast<int>(server->requests().size());
    auto again = request(get("/api/v1/me"));
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(*again, session::unauthenticated_response());
    EXPECT_EQ(static_cast<int>(server->requests().size()), before);
}

TEST_F(Unauthorized, ColdStartRefreshesBeforeTheFirstSend) {
    // Only the store is filled, with no access token in memory, as after a restart. Sending first
    // would be certain to earn a 401, so the refresh comes first and two requests are enough
    // instead of three.
    stored_only("r0");
    auto reply = request(get("/api/v1/me"));
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(reply->status, 200);
    auto requests = server->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/api/v1/oauth/token");
    EXPECT_EQ(*requests[1].header("Authorization"), "Bearer a1");
}

TEST_F(Unauthorized, WithoutAUsableSessionNothingIsSent) {
    // An entry left empty is not written to the store, and "<base>" is replaced by the running
    // server's address. Plain http is accepted for the loopback address, as
    // UnreachableServerIsNetwork shows, but not for example.com.
    struct Case {
        const char* name;
        std::optional<std::string> server_entry;
        std::optional<std::string> refresh_entry;
    } cases[] = {
        {"nothing stored", std::nullopt, std::nullopt},
        {"no refresh token", "<base>", std::nullopt},
        {"server entry not an address", "ftp://example.com", "r0"},
        {"server entry over plain http", "http://example.com", "r0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row begins with a start of its own, so its entries are not mixed with what the
        // previous row stored.
        start();
        if (c.server_entry) store->set("server", *c.server_entry == "<base>" ? server->base_url() : *c.server_entry);
        if (c.refresh_entry) store->set("refresh_token", *c.refresh_entry);
        auto reply = request(get("/api/v1/me"));
        ASSERT_TRUE(reply.ok());
        // A stored address that cannot be used is treated like no session at all: the caller gets
        // the local 401 and not an error.
        EXPECT_EQ(*reply, session::unauthenticated_response());
        EXPECT_EQ(server->requests().size(), 0u);
    }
}

TEST_F(Unauthorized, FailuresOfTheRefreshEndTheRequest) {
    // These failures say nothing about whether the session is still valid. They come back as
    // errors, unlike the refused refresh above, and both tokens are kept so that a later request
    // can try again.
    struct Case {
        const char* name;
        std::function<void(MemoryStore&, FakeApi&)> arrange;
        Kind error;
    } cases[] = {
        {"token endpoint 500",
         [](MemoryStore&, FakeApi& a) { a.token_answer = [](const TestRequest&) { return TestResponse::json(500, "{}"); }; },
         Kind::Protocol},
        {"token endpoint unreadable",
         [](MemoryStore&, FakeApi& a) { a.token_answer = [](const TestRequest&) { return TestResponse::json(200, "{"); }; },
         Kind::Protocol},
        {"new refresh token cannot be stored", [](MemoryStore& s, FakeApi&) { s.fail_writes(true); }, Kind::KeyStore},
        {"refused token cannot be deleted",
         [](MemoryStore& s, FakeApi& a) {
             // The refusal calls for the token to be deleted, and the store will not do it.
             // Reporting a 401 now would claim that the session is over while its token is still
             // stored.
             s.fail_removes(true);
             a.token_answer = [](const TestRequest&) { return TestResponse{400, {}, "", {}}; };
         },
         Kind::KeyStore},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        api.reset();
        signed_in("stale", "r0");
        // Arranged after signing in, so that the failing store or token endpoint affects the
        // refresh and not the preparation.
        c.arrange(*store, api);
        auto reply = request(get("/api/v1/me"));
        ASSERT_FALSE(reply.ok());
        EXPECT_EQ(reply.error().kind(), c.error);
        // For the row whose new refresh token cannot be stored, this fixes the order: the store is
        // written first and memory changed only after that has succeeded. The other way round, the
        // new access token would be in use while the new refresh token was lost.
        EXPECT_EQ(state().access_token, "stale") << "a failed refresh leaves the memory state as it was";
        EXPECT_EQ(store->get("refresh_token"), "r0");
    }
}

TEST_F(Unauthorized, StoreFailureReadingTheServerIsKeyStore) {
    stored_only();
    // A store that cannot be read is not the same as an empty one. An empty store gives the local
    // 401; here it is unknown whether there is a session, so the caller gets an error.
    store->fail_reads(true);
    auto reply = request(get("/api/v1/me"));
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().kind(), Kind::KeyStore);
    EXPECT_EQ(server->requests().size(), 0u);
}

TEST_F(Unauthorized, ConcurrentRequestsWithTheSameTokenRefreshOnce) {
    constexpr int n = 8;
    signed_in("stale", "r0");
    // Hold every 401 back until all n requests have been sent with the stale
    // token, so that they all meet the 401 together.
    std::atomic<int> stale_seen{0};
    Gate all_sent;
    // Runs for each request that arrives with the stale token and blocks it until the last one is
    // there. The fake server must therefore be able to hold n requests at once. Without the gate
    // an early request could finish its refresh first, and the later ones would set out with the
    // new token and never meet a 401.
    api.on_stale = [&] {
        // The increment is atomic and returns the new value, so exactly one of the eight handlers
        // sees 8 and opens the gate.
        if (++stale_seen == n) all_sent.open();
        all_sent.wait();
    };
    std::vector<std::future<std::optional<Result<ApiResponse, SessionError>>>> replies;
    // All requests are started before any result is waited for. Waiting inside this loop would
    // leave the first one held at the gate with no others on the way.
    for (int i = 0; i < n; ++i) {
        replies.push_back(asio::co_spawn(
            runtime.executor(),
            [this, i]() -> asio::awaitable<std::optional<Result<ApiResponse, SessionError>>> {
                // The request is a temporary, but it lives until the whole co_await expression is
                // done, so the call may refer to it throughout.
                co_return co_await session::api_request(*session, get("/api/v1/tickets/" + std::to_string(i)));
            },
            asio::use_future));
    }
    for (auto& f : replies) {
        auto reply = *f.get();
        ASSERT_TRUE(reply.ok()) << session::debug_session_error(reply.error());
        EXPECT_EQ(reply->status, 200);
    }
    // All eight were sent with the stale token, yet only one refresh is allowed below. The other
    // seven must notice that the token has been replaced since they were sent and use the new one.
    EXPECT_EQ(stale_seen.load(), n);
    EXPECT_EQ(server->count("/api/v1/oauth/token"), 1);
    EXPECT_EQ(store->get("refresh_token"), "r1");
}

// ---------------------------------------------------------------- stored server and sign-out

class SignOut : public SessionFixture {
protected:
    // Runs the sign-out on the run time and waits for it; SticksWhileARefreshIsUnderWay spawns it
    // directly, since there it must run beside a request.
    Result<void, SessionError> sign_out() {
        return run_task(runtime, [&] { return session::sign_out(*session); });
    }
    Result<std::optional<std::string>, SessionError> stored() {
        return run_task(runtime, [&] { return session::stored_server(*session); });
    }
};

TEST_F(SignOut, StoredServerIsNullBeforeTheFirstSignIn) {
    auto none = stored();
    ASSERT_TRUE(none.ok());
    // Having no server is a successful result without a value; only a store that cannot be read is
    // an error, as the end of this test shows.
    EXPECT_EQ(*none, std::nullopt);

    store->set("server", "https://help.example.com");
    EXPECT_EQ(*stored(), "https://help.example.com");
    // The entry is returned as it stands. Whether it is a usable address is decided when a request
    // needs it, as in WithoutAUsableSessionNothingIsSent.
    store->set("server", "not checked again");
    EXPECT_EQ(*stored(), "not checked again");

    store->fail_reads(true);
    auto failed = stored();
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().kind(), Kind::KeyStore);
}

TEST_F(SignOut, LogsOutDeletesTheTokenAndKeepsTheServer) {
    signed_in();
    ASSERT_TRUE(sign_out().ok());

    auto requests = server->requests();
    // One request in all: the access token in memory is good for the logout, so no refresh comes
    // before it.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/api/v1/auth/logout");
    EXPECT_EQ(*requests[0].header("Authorization"), "Bearer a0");
    // The logout has no body, so it has no Content-Type either; the token in the header is all the
    // server needs.
    EXPECT_EQ(requests[0].body, "");
    EXPECT_EQ(requests[0].header("Content-Type"), nullptr);

    EXPECT_EQ(store->get("refresh_token"), std::nullopt);
    EXPECT_EQ(*stored(), server->base_url());
    session::SessionState s = state();
    // The memory state loses both the server and the token, while the store keeps the server
    // entry. The next request therefore starts from the store again.
    EXPECT_FALSE(s.server.has_value());
    EXPECT_FALSE(s.access_token.has_value());

    // It finds the server entry but no refresh token, so it is answered locally and the server's
    // count stays at one.
    auto next = request(get("/api/v1/me"));
    ASSERT_TRUE(next.ok());
    EXPECT_EQ(*next, session::unauthenticated_response());
    EXPECT_EQ(server->requests().size(), 1u);
}

TEST_F(SignOut, WithoutASessionSendsNothing) {
    // With nothing to delete and nobody to tell, signing out is still a success, so it can be
    // called at any time.
    ASSERT_TRUE(sign_out().ok());
    EXPECT_EQ(server->requests().size(), 0u);
    EXPECT_EQ(*stored(), std::nullopt);
}

TEST_F(SignOut, UnreachableServerOnlyWarns) {
    signed_in();
    // Signing out must work without the server: the local token is deleted even though the logout
    // cannot be delivered, and the failure appears only in the log.
    server.reset();
    // Set up before signing out so that the warning falls into its lifetime.
    log::Capture events;
    ASSERT_TRUE(sign_out().ok());
    EXPECT_EQ(store->get("refresh_token"), std::nullopt);
    bool warned = false;
    // Level, message, target and error field must all belong to the same event; other events may
    // be logged beside it.
    for (const auto& e : events.events())
        warned = warned || (e.level == log::Level::Warn && e.message == "the server did not confirm signing out" &&
                            e.target == "corvane_desktop_session::session" &&
                            e.field("error") == "the server could not be reached");
    EXPECT_TRUE(warned);
}

TEST_F(SignOut, TokenThatCannotBeDeletedKeepsTheState) {
    signed_in();
    // The reverse of the case above: the server can be reached but the local token stays. This is
    // an error, since reporting success would leave a usable token behind unnoticed.
    store->fail_removes(true);
    auto out = sign_out();
    ASSERT_FALSE(out.ok());
    EXPECT_EQ(out.error().kind(), Kind::KeyStore);
    // Memory is cleared only after the stored token has been deleted, so a failure in between
    // leaves both as they were and the user can sign out again.
    EXPECT_EQ(state().access_token, "a0");
    EXPECT_EQ(store->get("refresh_token"), "r0");
}

TEST_F(SignOut, SticksWhileARefreshIsUnderWay) {
    signed_in("stale", "r0");
    // The refresh of an API request reaches the token endpoint and is held
    // there while sign-out runs.
    Gate refresh_arrived, release_refresh;
    // Tells the test that the refresh has arrived, then holds it. The new pair is made only after
    // the release, so the refresh does succeed and brings fresh tokens at a time when sign-out is
    // already under way.
    api.token_answer = [&](const TestRequest& r) {
        refresh_arrived.open();
        release_refresh.wait();
        return api.next_pair(r);
    };
    // The server confirms the logout whatever the token, so sign-out itself
    // never has to wait for the refresh on its way to deleting the token.
    api.intercept = [](const TestRequest& r) -> std::optional<TestResponse> {
        // Requests to other targets give no value here and are handled by the fake server as
        // usual.
        if (r.target == "/api/v1/auth/logout") return TestResponse{204, {}, "", {}};
        return std::nullopt;
    };
    // The stale token earns a 401, and the refresh that follows is the one held at the gate.
    auto pending = asio::co_spawn(
        runtime.executor(),
        [this]() -> asio::awaitable<std::optional<Result<ApiResponse, SessionError>>> {
            co_return co_await session::api_request(*session, get("/api/v1/me"));
        },
        asio::use_future);
    // Sign-out must not start before the refresh is really under way; otherwise it could delete
    // the token first and there would be nothing to overlap.
    ASSERT_TRUE(refresh_arrived.wait());

    auto out = asio::co_spawn(
        runtime.executor(),
        [this]() -> asio::awaitable<std::optional<Result<void, SessionError>>> {
            co_return co_await session::sign_out(*session);
        },
        asio::use_future);
    // Once the logout is confirmed, sign-out goes on to delete the token
    // while the refresh is still held at the token endpoint; only then does
    // the refresh get its new pair.
    ASSERT_TRUE(eventually([&] { return server->count("/api/v1/auth/logout") >= 1; }));
    // The count shows only that the logout has reached the server. The pause gives sign-out time
    // to receive the answer and go on to the deletion before the refresh is released.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Must come before the two get() calls below, since the pending request cannot finish while
    // its refresh is held.
    release_refresh.open();

    ASSERT_TRUE(out.get()->ok());
    // Only a reply is required and no particular status, because the outcome of the request
    // depends on how it and the sign-out interleave.
    ASSERT_TRUE(pending.get()->ok());
    // A refresh that wrote its new pair after the deletion would leave r1 in the store and a1 in
    // memory, and the user would be signed in again. Whichever of the two finishes last, the
    // result must be signed out.
    EXPECT_EQ(store->get("refresh_token"), std::nullopt) << "no refresh token outlives sign-out";
    session::SessionState s = state();
    EXPECT_FALSE(s.access_token.has_value()) << "no access token outlives sign-out";
    EXPECT_FALSE(s.server.has_value());
    auto next = request(get("/api/v1/me"));
    ASSERT_TRUE(next.ok());
    EXPECT_EQ(*next, session::unauthenticated_response());
}

}  // namespace
}  // namespace corvane::testing
