// The pure rules of API forwarding: paths, bodies, reply records, JSON forms.
#include "internal.hpp"
#include "path_oracle.hpp"

#include <gtest/gtest.h>

namespace corvane::session {
namespace {

// ---------------------------------------------------------------- check_api_path

struct PathCase {
    // A C string ends at its first NUL, so the table can spell a NUL as "%00" but cannot hold the
    // raw byte.
    const char* path;
    bool allowed;
};

// The value-parameterised cases run under the suite name "Table/ApiPath". The plain TESTs below
// are in a suite called "ApiPath", so the two kinds do not clash over their fixture class.
class ApiPath : public ::testing::TestWithParam<PathCase> {};

// A refusal must carry the same kind and the same fixed message whatever was wrong with the path,
// so the message cannot tell a caller which rule it broke.
TEST_P(ApiPath, AllowedOrForbidden) {
    auto checked = check_api_path(GetParam().path);
    EXPECT_EQ(checked.ok(), GetParam().allowed) << GetParam().path;
    if (!checked.ok()) {
        EXPECT_EQ(checked.error().kind(), SessionError::Kind::Forbidden);
        EXPECT_EQ(checked.error().message(), "the request is not to the Corvane API");
    }
}

// Path and query follow different rules. "%2F" passes after the "?" but not before it, and the
// same goes for "é" as raw UTF-8; a raw space, a control character or "#" is refused in both. The
// prefix is matched with its closing slash and by case, so "/api/v1/" passes while "/api/v1" and
// "/API/V1/tickets" do not. ".." is refused even inside a name, as in "a..b".
INSTANTIATE_TEST_SUITE_P(
    Table, ApiPath,
    ::testing::Values(
        PathCase{"/api/v1/tickets", true}, PathCase{"/api/v1/tickets?page=2&q=a%20b", true},
        PathCase{"/api/v1/tickets?q=a b", false},             // space in the query
        PathCase{"/api/v1/tickets?q=a%20b", true},            // the same space escaped
        PathCase{"/api/v1/tickets?q=%2F", true},              // encoded separators in the query are data
        PathCase{"/api/v1/", true}, PathCase{"/api/v1/a-b_c.d~e/%41", true},
        PathCase{"/api/v1/tickets?q=\xc3\xa9", true},         // non-ASCII query text
        PathCase{"/api/v1/../admin", false}, PathCase{"/api/v1/a/..", false}, PathCase{"/api/v1/a..b", false},
        PathCase{"/api/v1//tickets", false}, PathCase{"/api/v1/a\\b", false},
        PathCase{"/api/v1/a%2fb", false}, PathCase{"/api/v1/a%2Fb", false}, PathCase{"/api/v1/a%5cb", false},
        PathCase{"/api/v1/a%5Cb", false},
        PathCase{"/api/v1/%2e%2e/admin", false},              // encoded dot segment, removed by the parser
        PathCase{"/api/v1/%2E/x", false}, PathCase{"/api/v1/./x", false},
        PathCase{"/api/v1/tickets#frag", false}, PathCase{"/api/v1/tickets?q=#", false},
        PathCase{"/api/v1/a b", false}, PathCase{"/api/v1/a\"b", false}, PathCase{"/api/v1/a<b>", false},
        PathCase{"/api/v1/a`b", false}, PathCase{"/api/v1/a{b}", false}, PathCase{"/api/v1/\xc3\xa9", false},
        PathCase{"/api/v1/a\tb", false}, PathCase{"/api/v1/tickets?q=a\x01", false},
        PathCase{"/api/v1/tickets?q=\x7f", false}, PathCase{"/api/v1/tickets?q=\xc2\x85", false},  // U+0085
        PathCase{"/api/v1/tickets?q=\xc2\xa0", false},                                            // U+00A0
        PathCase{"/api/v1/tickets?q=\xe3\x80\x80", false},                                        // U+3000
        PathCase{"/API/V1/tickets", false}, PathCase{"/Api/v1/tickets", false},
        PathCase{"/api/v2/tickets", false}, PathCase{"/api/v1", false}, PathCase{"api/v1/tickets", false},
        PathCase{"", false}, PathCase{"?q=1", false}, PathCase{"https://evil.example/api/v1/x", false},
        PathCase{"//evil.example/api/v1/x", false}));

// Paths that hide a dot segment, a slash or a NUL from the parser, each of
// which some server turns into a way out of /api/v1/.
TEST(ApiPath, HiddenDotSegmentsAreRefused) {
    // Some of these need several decodings before they turn into dots. "%2e%252e" becomes ".%2e"
    // after one round and ".." after two, while "%25252e" takes three rounds to reach ".". Others
    // put a path parameter behind the dots, as in "..;", which a server that strips parameters
    // reads as "..".
    for (const char* path : {
             "/api/v1/.%2e;/admin", "/api/v1/%2e%252e/admin", "/api/v1/%252e%252e/admin", "/api/v1/.%252e/admin",
             "/api/v1/.;/x", "/api/v1/.;x/x", "/api/v1/%2e;/x", "/api/v1/..;/admin", "/api/v1/%2e%2e;x/admin",
             "/api/v1/.%2e%00/admin", "/api/v1/x%00/a", "/api/v1/a%252fb", "/api/v1/a%255cb",
             "/api/v1/%25252e%25252e/admin", "/api/v1/tickets/.%3B/admin", "/api/v1/.%253b/admin",
         }) {
        EXPECT_FALSE(check_api_path(path).ok()) << path;
        // The oracle sees each of these leave the API on some server, except
        // those that only carry a NUL or an encoded slash (refused all the same).
    }
    // Shows that the oracle can report an escape. The tests below expect empty results from it,
    // and an oracle that never found anything would satisfy them without proving anything.
    EXPECT_FALSE(path_oracle::escapes_from_api("/api/v1/.%2e;/admin").empty());
    EXPECT_FALSE(path_oracle::escapes_from_api("/api/v1/%2e%252e/admin").empty());
}

// What the web client builds: fixed path pieces and ids, each id encoded
// with encodeURIComponent (which leaves A-Z a-z 0-9 - _ . ! ~ * ' ( ) as they
// are). All of them pass. (An id holding "/" or "\\" is refused: the rule
// refuses "%2F" and "%5C" in every path.)
TEST(ApiPath, PathsTheWebClientBuildsStillPass) {
    // Encoding changes what the rule sees: "50%" becomes "50%25", "a;b" becomes "a%3Bb" and
    // "#hash?" becomes "%23hash%3F". A stricter path rule must still let these through, although
    // ".%3B" and "%252f" are refused.
    auto component = [](std::string_view id) { return url::percent_encode(id, url::EncodeSet::Component); };
    for (std::string id : {"42", "0f8fad5b-d9cb-469f-a165-70867728950e", "müller@example.com", "report v1.2.pdf",
                           "a;b", "50%", "x.y", "(draft)!", "~tilde*", "Счёт №5", "#hash?"}) {
        // The id stands in the path and in the query, because the two parts are judged by
        // different rules.
        std::string path = "/api/v1/tickets/" + component(id) + "/messages?page=2&q=" + component(id);
        EXPECT_TRUE(check_api_path(path).ok()) << path;
        EXPECT_TRUE(path_oracle::escapes_from_api(path).empty()) << path;
    }
}

// Every accepted path from a large family of tricky ones stays under
// /api/v1/ whatever a server does to it.
TEST(ApiPath, NoAcceptedPathLeavesTheApiOnAnyServer) {
    // The pieces are chosen to combine into new meanings: "%25" followed by "2e" spells "%252e",
    // and "." followed by ";x" spells a dot segment with a parameter. Some combinations therefore
    // occur twice, which costs time but changes no result.
    const std::vector<std::string> pieces = {"a", ".", "%2e", "%2E", "%252e", "%25", "2e", ";", ";x", "%3b",
                                             "%00", "%5c", "%255c", "%2f", "%252f", "\\", "%2525"};
    std::vector<std::string> segments = {""};
    for (const auto& p : pieces) segments.push_back(p);
    // Marks where the one-piece segments end: the empty one and 17 pieces, so 18. The loops need
    // such fixed bounds, because they append to the vector they read and would never finish if
    // they ran to its current size.
    std::size_t one = segments.size();
    // Starts at 1 because joining a piece to the empty segment would repeat the one-piece
    // segments.
    for (std::size_t i = 1; i < one; ++i)
        for (const auto& p : pieces) segments.push_back(segments[i] + p);
    // Here the vector holds 18 + 17 * 17 = 307 segments. The next loop adds 289 * 17 = 4,913
    // segments of three pieces, for 5,220 in all.
    std::size_t two = segments.size();
    for (std::size_t i = one; i < two; ++i)
        for (const auto& p : pieces) segments.push_back(segments[i] + p);

    std::size_t accepted = 0, checked = 0;
    // A refused path needs no further look, since the property concerns accepted paths alone. Both
    // counters are kept so that the end of the test can show how much was really tried.
    auto check = [&](const std::string& path) {
        ++checked;
        if (!check_api_path(path).ok()) return;
        ++accepted;
        auto escaped = path_oracle::escapes_from_api(path);
        // front() is evaluated only when the expectation fails, that is when the list has an
        // entry, because GoogleTest skips the streamed operands on success. Moving it out of the
        // message would call front() on an empty vector.
        EXPECT_TRUE(escaped.empty()) << path << " leaves /api/v1/ when " << escaped.front();
    };
    // Single segments use up to three pieces. Pairs stop at two pieces each, which already makes
    // 307 * 307 = 94,249 paths; together with the 5,220 here that is 99,469. Adding a piece makes
    // the pair loop grow with about the fourth power of the number of pieces.
    for (const auto& s : segments) check("/api/v1/" + s + "/admin");
    for (std::size_t i = 0; i < two; ++i)
        for (std::size_t j = 0; j < two; ++j) check("/api/v1/" + segments[i] + "/" + segments[j] + "/x");
    // Without this, a check_api_path that refused everything would pass the test.
    EXPECT_GT(accepted, 1000u) << "the family should hold many accepted paths too";
    // Stored with the test's result, so a report shows the size of the family and how much of it
    // was accepted.
    RecordProperty("checked", static_cast<int>(checked));
    RecordProperty("accepted", static_cast<int>(accepted));
}

// ---------------------------------------------------------------- api_request_url

// The address of every request equals the parser's form of the joined address, whether it takes
// the unparsed way or not; paths built from pieces the parser keeps, changes, or reads as dots.
TEST(ApiRequestUrl, EqualsTheParsersFormOfTheJoinedAddress) {
    // Joining two pieces also builds forms that the list lacks, such as "%" + "a" for an
    // incomplete escape or "." + "%2e" for a half-encoded "..". With the empty tail, 25 pieces
    // give 1 + 25 + 625 = 651 tails.
    const std::vector<std::string> pieces = {"a",  "Z9", ".",   "..",  "%2e", "%2E", "%41", "%",  "-_~", "!$&()*+,;=:@",
                                             " ",  "\\", "\"", "'",   "<>",  "`",   "{}",  "|^", "[]",  "\xc3\xa9",
                                             "?",  "#",  "/",   "\t",  "%252e"};
    std::vector<std::string> tails = {""};
    for (const auto& a : pieces) {
        tails.push_back(a);
        for (const auto& b : pieces) tails.push_back(a + b);
    }
    // The hosts are a name, an IPv4 address, an IPv6 address in brackets and a name with http's
    // default port, whose normal form can differ from the text given here.
    const char* servers[] = {"https://help.example.com", "http://127.0.0.1:8787", "https://[::1]:8443",
                             "http://localhost:80"};
    std::size_t unparsed = 0, checked = 0;
    for (const char* address : servers) {
        auto server = parse_server_address(address);
        ASSERT_TRUE(server.ok()) << address;
        for (const auto& tail : tails) {
            // Puts the tail at the end of the path, between two slashes, in the query, and in path
            // and query at once. A tail that holds "?" or "#" moves the border between the parts,
            // so the shapes overlap. In all, 4 servers * 651 tails * 4 shapes make 10,416
            // addresses.
            for (const std::string& path : {"/api/v1/" + tail, "/api/v1/t/" + tail + "/x", "/api/v1/t?" + tail,
                                            "/api/v1/" + tail + "?q=" + tail}) {
                ++checked;
                auto parsed = url::parse(join_url(server->href(), path));
                auto url = api_request_url(*server, path);
                // No address may come back exactly when the parser refuses the joined one. This is
                // an ASSERT because the lines below read both results, which is not allowed if one
                // of them failed.
                ASSERT_EQ(url.has_value(), parsed.ok()) << address << " " << path;
                if (!url) continue;
                EXPECT_EQ(*url, parsed->href()) << address << " " << path;
                // Counts results that equal the plain joined text. It looks at the outcome, so it
                // does not tell which way api_request_url took to get there.
                if (*url == join_url(server->href(), path)) ++unparsed;
                // What the path rule relies on to leave such a path unparsed.
                if (parses_as_written(path)) {
                    // The host is a stub that completes the URL for the parser; nothing is looked
                    // up or connected to.
                    auto alone = url::parse("https://api-path.invalid" + path);
                    ASSERT_TRUE(alone.ok()) << path;
                    // The query is tested for being present, not for being non-empty, so that a
                    // path ending in a bare "?" can be rebuilt with it.
                    EXPECT_EQ(alone->pathname() + (alone->query() ? "?" + *alone->query() : ""), path);
                    EXPECT_FALSE(alone->fragment().has_value()) << path;
                }
            }
        }
    }
    // With 10,416 addresses more than 1,041 must come out unchanged. Otherwise the comparison
    // would say little about the paths that need no rewriting.
    EXPECT_GT(unparsed, checked / 10) << "many of the paths are already in the parser's form";

    // Addresses that no sign-in makes but the state may hold: with a path (with or without its
    // closing "/"), a query, a fragment, a port, upper-case letters the parser lowers.
    const char* unusual[] = {"http://127.0.0.1:8787/base/", "https://h.example/a/b", "https://h.example/?q=1",
                             "https://h.example/#top",      "HTTPS://H.Example:8443//", "https://h.example/%7e/"};
    for (const char* address : unusual) {
        // Uses the general parser instead of parse_server_address, because these addresses are
        // meant to have parts that a sign-in address lacks.
        auto server = url::parse(address);
        ASSERT_TRUE(server.ok()) << address;
        for (const std::string& path : {std::string("/api/v1/x"), std::string("/api/v1/a b"), std::string("/api/v1/x?y=1")}) {
            auto parsed = url::parse(join_url(server->href(), path));
            auto url = api_request_url(*server, path);
            ASSERT_EQ(url.has_value(), parsed.ok()) << address << " " << path;
            if (url) EXPECT_EQ(*url, parsed->href()) << address << " " << path;
        }
    }
}

// ---------------------------------------------------------------- request_body

struct BodyCase {
    const char* name;
    ApiRequest request;
    bool ok;
    // Its presence also says whether a body is expected: the case "none" succeeds with no type and
    // so with no body. For refused cases neither this nor the bytes are looked at.
    std::optional<std::string> content_type;  // expected when ok and with a body
    std::string bytes;
};

// An absent argument and an empty one are different requests: with("", std::nullopt) has an empty
// text body, while two absent bodies mean no body at all. The method and path are fixed, as the
// table varies neither.
ApiRequest with(std::optional<std::string> body, std::optional<std::string> b64,
                std::optional<std::string> type = std::nullopt) {
    ApiRequest r;
    r.method = ApiMethod::Post;
    r.path = "/api/v1/x";
    r.body = std::move(body);
    r.body_base64 = std::move(b64);
    r.content_type = std::move(type);
    return r;
}

TEST(RequestBody, Table) {
    // Bodies conflict by being present, so two empty ones are refused as well. Base64 must be
    // canonical: "aGk=" ends in the bits 100100, whose last two are unused and zero, while "aGl="
    // ends in 100101 and is refused though it would give the same "hi". The content type with a
    // NUL is built with its length, since a plain literal would stop at "a/b" and become valid.
    const BodyCase cases[] = {
        {"none", with(std::nullopt, std::nullopt, "image/png"), true, std::nullopt, ""},
        {"text is JSON whatever content_type says", with(R"({"a":1})", std::nullopt, "text/plain"), true,
         "application/json", R"({"a":1})"},
        {"empty text", with("", std::nullopt), true, "application/json", ""},
        {"both", with("{}", "AAAA"), false, std::nullopt, ""},
        {"both, text empty", with("", ""), false, std::nullopt, ""},
        {"binary, default type", with(std::nullopt, "aGk="), true, "application/octet-stream", "hi"},
        {"binary, given type", with(std::nullopt, "aGk=", "image/png"), true, "image/png", "hi"},
        {"binary, empty", with(std::nullopt, ""), true, "application/octet-stream", ""},
        {"two padding characters", with(std::nullopt, "aA==", "a/b"), true, "a/b", "h"},
        {"unpadded", with(std::nullopt, "aGk"), false, std::nullopt, ""},
        {"non-zero trailing bits", with(std::nullopt, "aGl="), false, std::nullopt, ""},
        {"non-zero trailing bits, two pads", with(std::nullopt, "aB=="), false, std::nullopt, ""},
        {"URL-safe alphabet", with(std::nullopt, "-_8="), false, std::nullopt, ""},
        {"padding inside", with(std::nullopt, "aG==aGk="), false, std::nullopt, ""},
        {"white space", with(std::nullopt, "aGk=\n"), false, std::nullopt, ""},
        {"three pads", with(std::nullopt, "a==="), false, std::nullopt, ""},
        {"empty content type is sent", with(std::nullopt, "aGk=", ""), true, "", "hi"},
        {"tab in content type", with(std::nullopt, "aGk=", "a/b;\tq=1"), true, "a/b;\tq=1", "hi"},
        {"high bytes in content type", with(std::nullopt, "aGk=", "a/\xc3\xa9"), true, "a/\xc3\xa9", "hi"},
        {"newline in content type", with(std::nullopt, "aGk=", "a/b\r\nX: y"), false, std::nullopt, ""},
        {"DEL in content type", with(std::nullopt, "aGk=", "a/b\x7f"), false, std::nullopt, ""},
        {"NUL in content type", with(std::nullopt, "aGk=", std::string("a/b\0", 4)), false, std::nullopt, ""},
        {"255-byte content type", with(std::nullopt, "aGk=", std::string(255, 'a')), true, std::string(255, 'a'),
         "hi"},
        {"256-byte content type", with(std::nullopt, "aGk=", std::string(256, 'a')), false, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto body = request_body(c.request);
        // Stops the whole test on a mismatch, since what follows reads either the error or the
        // value and needs to know which one is there.
        ASSERT_EQ(body.ok(), c.ok);
        if (!c.ok) {
            EXPECT_EQ(body.error().kind(), SessionError::Kind::BadRequest);
            continue;
        }
        // There are two layers here: the outer result says whether the request was acceptable, the
        // inner optional whether it has a body.
        ASSERT_EQ(body->has_value(), c.content_type.has_value());
        if (*body) {
            EXPECT_EQ((*body)->content_type, *c.content_type);
            EXPECT_EQ((*body)->bytes, c.bytes);
        }
    }
}

// The limit counts decoded bytes. Both bodies encode to 34,952,536 characters and differ in
// padding, 26,214,400 bytes ending in "==" and one more byte in "=", so a limit on the length of
// the text could not tell them apart.
TEST(RequestBody, TwentyFiveMebibytesIsTheLimit) {
    std::string exact(max_request_body, '\x5a');
    auto at_limit = request_body(with(std::nullopt, base64_encode(exact)));
    ASSERT_TRUE(at_limit.ok());
    // The number is written out so that a change of max_request_body fails here too, and not just
    // a change in how it is applied.
    EXPECT_EQ((*at_limit)->bytes.size(), 26'214'400u);

    auto over = request_body(with(std::nullopt, base64_encode(exact + "x")));
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error().kind(), SessionError::Kind::BadRequest);
}

TEST(Base64, EveryByteInEveryPlaceOfAGroup) {
    // A plain bit-by-bit decoder to compare with.
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Knows no padding, so "=" is refused like any other foreign character. That is right for the
    // texts below, which have whole groups and no valid place for it.
    auto reference = [&](const std::string& text) -> std::optional<std::string> {
        std::string out;
        std::uint32_t bits = 0;
        int have = 0;
        for (char ch : text) {
            // Searches the string's own 64 characters. The literal's closing NUL is not among
            // them, so byte 0 is refused as it should be.
            auto at = alphabet.find(ch);
            if (at == std::string::npos) return std::nullopt;
            // Older bits move up and finally out of the 32-bit word, which is harmless: the shift
            // and mask below pick out the next byte alone. "QU" gives 010000 010100, so with 12
            // bits held the upper 8 are 01000001, "A", and 4 stay for the next character.
            bits = (bits << 6) | static_cast<std::uint32_t>(at);
            have += 6;
            if (have >= 8) {
                have -= 8;
                out += static_cast<char>((bits >> have) & 0xFF);
            }
        }
        return out;
    };
    for (int position = 0; position < 12; ++position) {
        for (int byte = 0; byte < 256; ++byte) {
            // The "h" before the last character matters. With "=" in the last place the text ends
            // in "R0h=", and "h" is 100001, whose two unused bits are not zero, so a strict
            // decoder refuses it just as the reference does. Another letter there could make the
            // padding valid and the two disagree.
            std::string text = "QUJDREVGR0hJ";  // three groups, no padding
            // Where char is signed, bytes from 128 up become negative here, which catches a
            // decoder that uses the character directly as a table index.
            text[position] = static_cast<char>(byte);
            SCOPED_TRACE(testing::Message() << "byte " << byte << " at " << position);
            EXPECT_EQ(base64_decode(text), reference(text));
        }
    }
}

TEST(Base64, RoundTripsEveryTailLength) {
    std::string bytes;
    // Tests lengths 0 to 299, the empty string first because the byte is appended at the end of
    // the round. As 37 is odd, i * 37 runs through all 256 byte values within the first 256
    // rounds.
    for (int i = 0; i < 300; ++i) {
        auto encoded = base64_encode(bytes);
        EXPECT_EQ(encoded.size() % 4, 0u);
        EXPECT_EQ(base64_decode(encoded), bytes);
        bytes += static_cast<char>(i * 37);
    }
    // The bits 111110 111111 111100 give 62, 63 and 60. The first two are the values whose
    // characters differ between the alphabets, and the URL form also drops the padding.
    EXPECT_EQ(base64_encode("\xfb\xff"), "+/8=");
    EXPECT_EQ(base64url_encode("\xfb\xff"), "-_8");
}

// ---------------------------------------------------------------- reply records

HttpResponse answer(std::optional<std::string> type, std::string body, int status = 200) {
    HttpResponse r;
    r.status = static_cast<std::uint16_t>(status);
    if (type) r.headers.push_back({"Content-Type", *type});
    r.body = std::move(body);
    return r;
}

TEST(ApiResponseFrom, TextOrBinaryByContentType) {
    // The type is compared by case, so "application/JSON" is treated as binary. A missing type
    // means text but an empty one means binary. A type with non-ASCII characters counts as
    // missing: the reply is text and reports no type.
    struct Case {
        std::optional<std::string> type;
        bool text;
        std::optional<std::string> reported;
    } cases[] = {
        {std::nullopt, true, std::nullopt},
        {"application/json", true, "application/json"},
        {"application/problem+json; charset=utf-8", true, "application/problem+json; charset=utf-8"},
        {"text/html", true, "text/html"},
        {"text/csv;\tcharset=utf-8", true, "text/csv;\tcharset=utf-8"},
        {"application/JSON", false, "application/JSON"},
        {"Text/html", false, "Text/html"},
        {"image/png", false, "image/png"},
        {"application/pdf", false, "application/pdf"},
        {"", false, ""},
        {"text/plain; name=\xc3\xa9", true, std::nullopt},  // not visible ASCII: no type, text
    };
    // Holds two bytes that are not valid UTF-8, the first and the last. Text replaces both, so a
    // reply that took the wrong way shows in the body.
    const std::string bytes = "\x89PNG\r\n\x1a\n\xff";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type.value_or("<none>"));
        ApiResponse r = api_response_from(answer(c.type, bytes, 201));
        EXPECT_EQ(r.status, 201);
        EXPECT_EQ(r.content_type, c.reported);
        if (c.text) {
            EXPECT_EQ(r.body, "\xef\xbf\xbdPNG\r\n\x1a\n\xef\xbf\xbd");  // lossy UTF-8
            EXPECT_FALSE(r.body_base64.has_value());
        } else {
            EXPECT_EQ(r.body, "");
            EXPECT_EQ(r.body_base64, base64_encode(bytes));
        }
    }
}

TEST(ApiResponseFrom, RetryAfterOnlyWhenVisibleAscii) {
    HttpResponse r = answer("application/json", "{}", 429);
    r.headers.push_back({"retry-after", "120"});
    EXPECT_EQ(api_response_from(r).retry_after, "120");
    // One control character drops the whole value; it is not cut down to "12". back() is the
    // retry-after header because it was added last.
    r.headers.back().value = "12\x01";
    EXPECT_EQ(api_response_from(r).retry_after, std::nullopt);
    r.headers.pop_back();
    EXPECT_EQ(api_response_from(r).retry_after, std::nullopt);
}

TEST(ApiResponseFrom, EmptyBodiesOf204And304) {
    for (int status : {204, 304}) {
        ApiResponse r = api_response_from(answer(std::nullopt, "", status));
        EXPECT_EQ(r.status, status);
        EXPECT_EQ(r.body, "");
        // An empty reply without a type is empty text, so the binary field stays null instead of
        // holding "".
        EXPECT_EQ(r.body_base64, std::nullopt);
    }
}

TEST(UnauthenticatedResponse, IsTheEightyThreeByteProblemDocument) {
    ApiResponse r = unauthenticated_response();
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(r.body, R"({"type":"about:blank","title":"Unauthorized","status":401,"code":"unauthenticated"})");
    EXPECT_EQ(r.body.size(), 83u);
    EXPECT_EQ(r.body_base64, std::nullopt);
    // The body is JSON, yet no content type is reported, so a caller cannot rely on one to
    // recognise this reply.
    EXPECT_EQ(r.content_type, std::nullopt);
    EXPECT_EQ(r.retry_after, std::nullopt);
}

TEST(ApiResponseJson, KeysInOrderAndNulls) {
    ApiResponse r{200, "", "aGk=", "image/png", std::nullopt};
    // Compares the serialised text because order counts. A plain nlohmann::json sorts its keys and
    // would put "body" before "status". Missing values appear as null instead of being left out.
    EXPECT_EQ(to_json(r).dump(),
              R"({"status":200,"body":"","body_base64":"aGk=","content_type":"image/png","retry_after":null})");
}

// ---------------------------------------------------------------- ApiRequest from JSON

TEST(ApiRequestJson, ObjectForm) {
    // A null, as for body_base64, and a missing key, as for content_type, both read as absent, and
    // unknown keys are ignored. The quotes inside if_match belong to the value and must survive.
    auto r = api_request_from_json(nlohmann::json::parse(R"({
        "method":"PUT","path":"/api/v1/drafts/7","body":"{}","body_base64":null,
        "if_match":"\"3\"","idempotency_key":"k-1","if_none_match":"*","extra":5})"));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->method, ApiMethod::Put);
    EXPECT_EQ(r->path, "/api/v1/drafts/7");
    EXPECT_EQ(r->body, "{}");
    EXPECT_EQ(r->body_base64, std::nullopt);
    EXPECT_EQ(r->content_type, std::nullopt);
    EXPECT_EQ(r->if_match, "\"3\"");
    EXPECT_EQ(r->idempotency_key, "k-1");
    EXPECT_EQ(r->if_none_match, "*");
}

// The positions are method, path, body, body_base64, content_type, if_match, idempotency_key and
// if_none_match. The last may be left out; skipped values before it need a null to keep their
// place.
TEST(ApiRequestJson, ArrayFormWithSevenOrEightValues) {
    auto seven = api_request_from_json(
        nlohmann::json::parse(R"(["POST","/api/v1/x",null,"aGk=","image/png",null,"key"])"));
    ASSERT_TRUE(seven.ok()) << seven.error();
    EXPECT_EQ(seven->method, ApiMethod::Post);
    EXPECT_EQ(seven->body_base64, "aGk=");
    EXPECT_EQ(seven->content_type, "image/png");
    EXPECT_EQ(seven->idempotency_key, "key");
    EXPECT_EQ(seven->if_none_match, std::nullopt);

    auto eight = api_request_from_json(
        nlohmann::json::parse(R"(["POST","/api/v1/signatures",null,null,null,null,null,"*"])"));
    ASSERT_TRUE(eight.ok()) << eight.error();
    EXPECT_EQ(eight->if_none_match, "*");
}

// All of these are valid JSON, so it is the shape that is refused: a missing or mistyped field, a
// method in lower case or not supported, or an array of two or nine values.
TEST(ApiRequestJson, Unreadable) {
    const char* cases[] = {
        R"({"path":"/api/v1/x"})",
        R"({"method":"GET"})",
        R"({"method":"get","path":"/api/v1/x"})",
        R"({"method":"HEAD","path":"/api/v1/x"})",
        R"({"method":"GET","path":5})",
        R"({"method":"GET","path":"/api/v1/x","body":{}})",
        R"({"method":"GET","path":"/api/v1/x","if_none_match":1})",
        R"(["GET","/api/v1/x"])",
        R"(["GET","/api/v1/x",null,null,null,null,null,null,null])",
        R"("GET /api/v1/x")",
    };
    for (const char* c : cases) EXPECT_FALSE(api_request_from_json(nlohmann::json::parse(c)).ok()) << c;
}

// ---------------------------------------------------------------- forms and PKCE

TEST(FormEncoding, EscapesPlusSlashAndEquals) {
    // A "+" in a token must be escaped, because a form decoder reads a bare one as a space. "~" is
    // escaped here as well, unlike in the component encoding used for paths.
    EXPECT_EQ(url::form_urlencode({{"grant_type", "refresh_token"}, {"refresh_token", "a+b/c=d e*-._~"}}),
              "grant_type=refresh_token&refresh_token=a%2Bb%2Fc%3Dd+e*-._%7E");
}

TEST(Pkce, ChallengeOfTheKnownVerifier) {
    // The example pair of RFC 7636, appendix B.
    EXPECT_EQ(pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

// The four values are given in the order redirect address, challenge, state and device label. The
// client id and the challenge method come from consent_url itself.
TEST(ConsentUrl, PairsInOrderAndEncoded) {
    auto server = parse_server_address("https://help.example.com");
    ASSERT_TRUE(server.ok());
    EXPECT_EQ(consent_url(*server, {"http://127.0.0.1:5000/callback", "chal", "st", "desk 1/ä"}),
              "https://help.example.com/oauth/consent?client_id=corvane-desktop"
              "&redirect_uri=http%3A%2F%2F127.0.0.1%3A5000%2Fcallback&code_challenge=chal"
              "&code_challenge_method=S256&state=st&device_label=desk+1%2F%C3%A4");
}

}  // namespace
}  // namespace corvane::session

namespace corvane::session {
namespace {

// A sequence cut short after a valid beginning counts as one error, so E2 82 gives one
// replacement. ED cannot be followed by A0, so a surrogate's three bytes fail one by one and give
// three. C0 never starts a valid sequence, so C0 AF gives two.
TEST(Utf8Lossy, ReplacesMaximalInvalidSubparts) {
    struct Case {
        // Literals such as "a\xff" "b" are split in two because a hex escape takes in all hex
        // digits that follow and would swallow the "b".
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
        {"a\xff" "b", "a\xef\xbf\xbd" "b"},
        {"\xe2\x82", "\xef\xbf\xbd"},                       // truncated sequence: one replacement
        {"\xe2\x82" "A", "\xef\xbf\xbd" "A"},
        {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // surrogate: three
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},           // overlong
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out);
}

}  // namespace
}  // namespace corvane::session
