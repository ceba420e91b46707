#include "corvane/url.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using corvane::url::EncodeSet;
using corvane::url::HostType;
using corvane::url::ParseError;
using namespace std::string_view_literals;

// One input, an optional base, and either the expected serialisation or the
// expected failure.
struct Case {
    std::string_view input;
    std::optional<std::string_view> base;
    std::optional<std::string_view> href;
    ParseError error = ParseError::MissingScheme;
};

Case ok(std::string_view input, std::string_view href) { return {input, std::nullopt, href}; }
Case ok_with(std::string_view base, std::string_view input, std::string_view href) { return {input, base, href}; }
Case bad(std::string_view input, ParseError error) { return {input, std::nullopt, std::nullopt, error}; }
Case bad_with(std::string_view base, std::string_view input, ParseError error) {
    return {input, base, std::nullopt, error};
}

void check(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "input <" << c.input << ">" << (c.base ? " base <" : "")
                                        << (c.base ? *c.base : "") << (c.base ? ">" : ""));
        auto parsed = c.base ? corvane::url::parse(c.input, *c.base) : corvane::url::parse(c.input);
        if (c.href) {
            ASSERT_TRUE(parsed.ok()) << corvane::url::describe(parsed.error());
            EXPECT_EQ(parsed->href(), *c.href);
            // A serialisation parses back to itself.
            auto again = corvane::url::parse(parsed->href());
            ASSERT_TRUE(again.ok());
            EXPECT_EQ(again->href(), *c.href);
        } else {
            ASSERT_FALSE(parsed.ok()) << "parsed as " << parsed->href();
            EXPECT_EQ(parsed.error(), c.error) << corvane::url::describe(parsed.error());
        }
    }
}

TEST(UrlParse, SpecialSchemesAndCapitals) {
    check({
        ok("https://example.com", "https://example.com/"),
        ok("HTTPS://EXAMPLE.COM/Path", "https://example.com/Path"),
        ok("HtTp://ExAmPlE.cOm", "http://example.com/"),
        ok("wss://h/chat", "wss://h/chat"),
        ok("ftp://h/pub", "ftp://h/pub"),
        ok("https://user:pass@example.com:8080/p?q#f", "https://user:pass@example.com:8080/p?q#f"),
        ok("http:///example.com/", "http://example.com/"),
        ok("https:example.com", "https://example.com/"),
        ok("http://@h/", "http://h/"),
        ok("http://a:b@c:d@h/", "http://a:b%40c%3Ad@h/"),
        ok("http://us er:pa ss@h/", "http://us%20er:pa%20ss@h/"),
        ok("http://:@h/", "http://h/"),
        ok("http://user:@h/", "http://user@h/"),
        ok("http://exa%41mple.com/", "http://exaample.com/"),
        ok("http://a_b.c-d.example/", "http://a_b.c-d.example/"),
        ok("http://a..b./", "http://a..b./"),
        bad("http://", ParseError::MissingHost),
        bad("https://user@/x", ParseError::MissingHost),
        bad("http://:80/", ParseError::MissingHost),
        bad("http://ex ample.com/", ParseError::InvalidHost),
        bad("http://exa<mple/", ParseError::InvalidHost),
        bad("http://a^b/", ParseError::InvalidHost),
        bad("http://a|b/", ParseError::InvalidHost),
        bad("http://ex%2fample/", ParseError::InvalidHost),
        bad("http://ex%20ample/", ParseError::InvalidHost),
        bad("http://%zz/", ParseError::InvalidHost),
        bad("http://a%00b/", ParseError::InvalidHost),
        bad("http://a\x7f" "b/", ParseError::InvalidHost),
    });
}

TEST(UrlParse, NonSpecialSchemes) {
    check({
        ok("foo://h/p", "foo://h/p"),
        ok("Foo+Bar.-1://h", "foo+bar.-1://h"),
        ok("foo://EXAMPLE.com/", "foo://EXAMPLE.com/"),
        ok("foo://h:80/", "foo://h:80/"),
        ok("foo://ex%20ample/", "foo://ex%20ample/"),
        ok("foo://\xc3\xbc/", "foo://%C3%BC/"),
        ok("foo://0x7f.1/", "foo://0x7f.1/"),
        ok("foo://[::1]/", "foo://[::1]/"),
        ok("foo:/p", "foo:/p"),
        ok("foo://", "foo://"),
        ok("foo:///p", "foo:///p"),
        ok("foo:/x\\y", "foo:/x\\y"),
        ok("foo://h/a/../b", "foo://h/b"),
        ok("foo:/.//p", "foo:/.//p"),
        ok("foo:/..//p", "foo:/.//p"),
        ok("foo://h/?'", "foo://h/?'"),
        bad("foo://a^b/", ParseError::InvalidHost),
        bad("foo://h\\a/", ParseError::InvalidHost),
        bad("foo://a b/", ParseError::InvalidHost),
        bad("foo://h:x/", ParseError::InvalidPort),
        bad("1http://x", ParseError::MissingScheme),
        bad("://x", ParseError::MissingScheme),
        bad("", ParseError::MissingScheme),
        bad("example.com", ParseError::MissingScheme),
        bad("/tickets", ParseError::MissingScheme),
    });
}

TEST(UrlParse, InternationalDomainNames) {
    check({
        ok("https://m\xc3\xbcnchen.de/", "https://xn--mnchen-3ya.de/"),
        ok("https://M\xc3\x9c" "NCHEN.DE/", "https://xn--mnchen-3ya.de/"),
        ok("https://xn--mnchen-3ya.de/", "https://xn--mnchen-3ya.de/"),
        ok("https://XN--MNCHEN-3YA.de/", "https://xn--mnchen-3ya.de/"),
        ok("https://%C3%BC.com/", "https://xn--tda.com/"),
        // Non-transitional processing keeps the sharp s.
        ok("https://fa\xc3\x9f.de/", "https://xn--fa-hia.de/"),
        // Full-width letters and the ideographic full stop map to ASCII.
        ok("https://\xef\xbc\xa5\xef\xbd\x98\xef\xbd\x81mple\xe3\x80\x82" "com/", "https://example.com/"),
        ok("https://\xe4\xbe\x8b\xe3\x81\x88.jp/", "https://xn--r8jz45g.jp/"),
        bad("https://xn--/", ParseError::InvalidHost),
        bad("https://xn--a.com/", ParseError::InvalidHost),
        bad("https://xn--mnchen-3ya-.de/", ParseError::InvalidHost),
        bad("https://xn--abc-/", ParseError::InvalidHost),  // decodes to plain ASCII
        bad("https://a\xe2\x80\x8c" "b.com/", ParseError::InvalidHost),  // zero-width non-joiner
        bad("https://%FF.com/", ParseError::InvalidHost),  // not UTF-8
        bad("https://\xee\x80\x80.com/", ParseError::InvalidHost),  // private use: disallowed
        bad("https://\xef\xbf\xbd.com/", ParseError::InvalidHost),  // U+FFFD: disallowed
        bad("https://\xc3\xbc%zz.com/", ParseError::InvalidHost),
    });
}

// Hosts as browsers open them (UTS #46 as the URL Standard configures it):
// symbols that IDNA2008 alone refuses, the capital sharp s, and the Bidi rule
// applied across all labels of a name that has a right-to-left label.
TEST(UrlParse, HostsAsBrowsersConvertThem) {
    check({
        ok("https://\xe2\x98\x83.net/", "https://xn--n3h.net/"),             // ☃.net
        ok("https://i\xe2\x9d\xa4.ws/", "https://xn--i-7iq.ws/"),            // i❤.ws
        ok("https://fa\xe1\xba\x9e.de/", "https://xn--fa-hia.de/"),          // faẞ.de, the same host as faß.de
        ok("https://FA\xe1\xba\x9e.DE/", "https://xn--fa-hia.de/"),
        ok("https://\xef\xb7\xbd.com/", "https://xn--d86c.com/"),             // ﷽ is valid without STD3 rules
        ok("https://a-.\xc3\xbc.com/", "https://a-.xn--tda.com/"),            // CheckHyphens off
        ok("https://\xd7\x90\xd7\x91.example/", "https://xn--4dbc.example/"),  // Hebrew label, Latin label
        bad("https://0a.\xd7\x90/", ParseError::InvalidHost),                 // Bidi rule across labels
        bad("https://\xd7\x90a\xd7\x91.example/", ParseError::InvalidHost),    // Bidi rule inside a label
        bad("https://a\xe2\x80\x8d" "b.com/", ParseError::InvalidHost),      // zero-width joiner, CheckJoiners
    });
}

TEST(UrlParse, Ipv4) {
    check({
        ok("http://127.0.0.1/", "http://127.0.0.1/"),
        ok("http://0x7f.1/", "http://127.0.0.1/"),
        ok("http://0X7F.0.0.1/", "http://127.0.0.1/"),
        ok("http://0177.0.0.1/", "http://127.0.0.1/"),
        ok("http://2130706433/", "http://127.0.0.1/"),
        ok("http://0x7F000001/", "http://127.0.0.1/"),
        ok("http://127.1/", "http://127.0.0.1/"),
        ok("http://127.0.1/", "http://127.0.0.1/"),
        ok("http://192.168.257/", "http://192.168.1.1/"),
        ok("http://1.2.3.4./", "http://1.2.3.4/"),
        ok("http://0x/", "http://0.0.0.0/"),
        ok("http://00/", "http://0.0.0.0/"),
        ok("http://4294967295/", "http://255.255.255.255/"),
        ok("http://%30%78%37%66.1/", "http://127.0.0.1/"),
        ok("http://\xef\xbc\x91\xef\xbc\x92\xef\xbc\x97.0.0.1/", "http://127.0.0.1/"),  // full-width digits
        ok("http://1.2.foo/", "http://1.2.foo/"),
        ok("http://0x1g/", "http://0x1g/"),
        ok("http://1.2.3.4.foo/", "http://1.2.3.4.foo/"),
        bad("http://1.2.3.4.5/", ParseError::InvalidIpv4),
        bad("http://999999999999/", ParseError::InvalidIpv4),
        bad("http://4294967296/", ParseError::InvalidIpv4),
        bad("http://256.0.0.1/", ParseError::InvalidIpv4),
        bad("http://1.2.3.256/", ParseError::InvalidIpv4),
        bad("http://1.2.65536/", ParseError::InvalidIpv4),
        bad("http://08/", ParseError::InvalidIpv4),
        bad("http://1.2.3.09/", ParseError::InvalidIpv4),
        bad("http://1..2/", ParseError::InvalidIpv4),
        bad("http://foo.0x4/", ParseError::InvalidIpv4),
        bad("http://foo.1/", ParseError::InvalidIpv4),
        bad("http://1.2.3.4.5./", ParseError::InvalidIpv4),
    });
}

TEST(UrlParse, Ipv6) {
    check({
        ok("http://[::1]/", "http://[::1]/"),
        ok("http://[0:0:0:0:0:0:0:1]/", "http://[::1]/"),
        ok("http://[::]/", "http://[::]/"),
        ok("http://[ABCD::EF]/", "http://[abcd::ef]/"),
        ok("http://[0001:0002::]/", "http://[1:2::]/"),
        ok("http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"),  // the longest run
        ok("http://[1:0:0:2:0:0:3:4]/", "http://[1::2:0:0:3:4]/"),  // the first of equal runs
        ok("http://[1:2:3:4:5:6:7:0]/", "http://[1:2:3:4:5:6:7:0]/"),  // one zero is not compressed
        ok("http://[1:2:3:4:0:6:7:8]/", "http://[1:2:3:4:0:6:7:8]/"),
        ok("http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/"),
        ok("http://[::127.0.0.1]/", "http://[::7f00:1]/"),
        ok("http://[1:2:3:4:5:6:1.2.3.4]/", "http://[1:2:3:4:5:6:102:304]/"),
        ok("http://[::1]:8080/", "http://[::1]:8080/"),
        ok("http://[::1]:80/", "http://[::1]/"),
        bad("http://[1:2:3:4:5:6:7:8:9]/", ParseError::InvalidIpv6),
        bad("http://[1:2:3:4:5:6:7]/", ParseError::InvalidIpv6),
        bad("http://[1::2::3]/", ParseError::InvalidIpv6),
        bad("http://[:1]/", ParseError::InvalidIpv6),
        bad("http://[1:]/", ParseError::InvalidIpv6),
        bad("http://[12345::]/", ParseError::InvalidIpv6),
        bad("http://[::1.2.3]/", ParseError::InvalidIpv6),
        bad("http://[::1.2.3.256]/", ParseError::InvalidIpv6),
        bad("http://[::01.2.3.4]/", ParseError::InvalidIpv6),
        bad("http://[::1.2.3.4.5]/", ParseError::InvalidIpv6),
        bad("http://[1:2:3:4:5:6:7:1.2.3.4]/", ParseError::InvalidIpv6),
        bad("http://[::1/", ParseError::InvalidIpv6),
        bad("http://[g::]/", ParseError::InvalidIpv6),
        bad("http://[::1]x/", ParseError::InvalidIpv6),
    });
}

TEST(UrlParse, Ports) {
    check({
        ok("http://h:80/", "http://h/"),
        ok("http://h:0080/", "http://h/"),
        ok("https://h:443", "https://h/"),
        ok("ws://h:80/", "ws://h/"),
        ok("wss://h:443/", "wss://h/"),
        ok("ftp://h:21/", "ftp://h/"),
        ok("http://h:443/", "http://h:443/"),
        ok("https://h:80/", "https://h:80/"),
        ok("http://h:0/", "http://h:0/"),
        ok("http://h:65535/", "http://h:65535/"),
        ok("http://h:/", "http://h/"),
        ok("http://h:8080?q", "http://h:8080/?q"),
        ok("http://h:8080#f", "http://h:8080/#f"),
        ok("http://h:8080\\p", "http://h:8080/p"),
        bad("http://h:65536/", ParseError::InvalidPort),
        bad("http://h:99999999999999999999/", ParseError::InvalidPort),
        bad("http://h:8a/", ParseError::InvalidPort),
        bad("http://h:-1/", ParseError::InvalidPort),
        bad("http://h: 80/", ParseError::InvalidPort),
        bad("http://h:80:81/", ParseError::InvalidPort),
    });
}

TEST(UrlParse, BackslashesInSpecialUrls) {
    check({
        ok("http:\\\\example.com\\a\\b", "http://example.com/a/b"),
        ok("https:/\\example.com/", "https://example.com/"),
        ok("https:\\/\\/example.com\\\\x", "https://example.com//x"),
        ok("http://h\\a?b\\c#d\\e", "http://h/a?b\\c#d\\e"),
        ok("file:\\\\\\C:\\x", "file:///C:/x"),
        ok_with("http://a/b/c", "\\g", "http://a/g"),
        ok_with("http://a/b/c", "\\\\g", "http://g/"),
    });
}

TEST(UrlParse, DotSegments) {
    check({
        ok("http://h/a/b/../c", "http://h/a/c"),
        ok("http://h/a/./b", "http://h/a/b"),
        ok("http://h/a/b/..", "http://h/a/"),
        ok("http://h/a/b/.", "http://h/a/b/"),
        ok("http://h/../../x", "http://h/x"),
        ok("http://h/..", "http://h/"),
        ok("http://h/a/%2e%2E/b", "http://h/b"),
        ok("http://h/a/.%2e/b", "http://h/b"),
        ok("http://h/a/%2E./b", "http://h/b"),
        ok("http://h/a/%2e/b", "http://h/a/b"),
        ok("http://h/a/b/%2e", "http://h/a/b/"),
        ok("http://h/a/..b/...", "http://h/a/..b/..."),
        ok("http://h/a/..?q", "http://h/?q"),
        ok("http://h/a/.#f", "http://h/a/#f"),
        ok("http://h/a\\..\\b", "http://h/b"),
        ok("http://h/%2e%2e%2f", "http://h/%2e%2e%2f"),
    });
}

TEST(UrlParse, PercentEncodingOfPathQueryAndFragment) {
    check({
        ok("http://h/a b", "http://h/a%20b"),
        ok("http://h/\"<>`{}^|", "http://h/%22%3C%3E%60%7B%7D%5E|"),
        ok("http://h/'", "http://h/'"),
        ok("http://h/\xc3\xbc", "http://h/%C3%BC"),
        ok("http://h/%zz%4", "http://h/%zz%4"),
        ok("http://h/%41", "http://h/%41"),
        ok("http://h/\x7f", "http://h/%7F"),
        ok("http://h/a%2Fb", "http://h/a%2Fb"),
        ok("http://h/?a b\"'<>`{}", "http://h/?a%20b%22%27%3C%3E`{}"),
        ok("foo://h/?a b\"'<>", "foo://h/?a%20b%22'%3C%3E"),
        ok("http://h/?a?b/c", "http://h/?a?b/c"),
        ok("http://h/?\xc3\xbc#\xc3\xbc", "http://h/?%C3%BC#%C3%BC"),
        ok("http://h/#a b\"<>`'#{}", "http://h/#a%20b%22%3C%3E%60'#{}"),
        ok("http://h/?", "http://h/?"),
        ok("http://h/#", "http://h/#"),
        ok("http://h/?#", "http://h/?#"),
    });
}

TEST(UrlParse, OpaquePaths) {
    check({
        ok("javascript:alert(1)", "javascript:alert(1)"),
        ok("JavaScript:alert('x y')", "javascript:alert('x y')"),
        ok("mailto:Someone@Example.com", "mailto:Someone@Example.com"),
        ok("MAILTO:x@y?subject=hi there", "mailto:x@y?subject=hi%20there"),
        ok("tel:+1 555 0100", "tel:+1 555 0100"),
        ok("tel:+49-30-1234", "tel:+49-30-1234"),
        ok("javascript:\xc3\xbc\"<>", "javascript:%C3%BC\"<>"),
        ok("data:text/plain,a b #c", "data:text/plain,a b%20#c"),
        ok("data:a ?q", "data:a%20?q"),
        ok("sc:\\../", "sc:\\../"),
        ok("about:blank", "about:blank"),
        ok_with("mailto:a@b", "#f", "mailto:a@b#f"),
        ok_with("mailto:a@b?q#x", "#f", "mailto:a@b?q#f"),
        bad_with("mailto:a@b", "x", ParseError::MissingScheme),
        bad_with("mailto:a@b", "?q", ParseError::MissingScheme),
    });
}

TEST(UrlParse, RelativeResolution) {
    const std::string_view base = "http://a/b/c/d;p?q";
    check({
        ok_with(base, "g", "http://a/b/c/g"),
        ok_with(base, "./g", "http://a/b/c/g"),
        ok_with(base, "g/", "http://a/b/c/g/"),
        ok_with(base, "/g", "http://a/g"),
        ok_with(base, "//g", "http://g/"),
        ok_with(base, "?y", "http://a/b/c/d;p?y"),
        ok_with(base, "g?y", "http://a/b/c/g?y"),
        ok_with(base, "#s", "http://a/b/c/d;p?q#s"),
        ok_with(base, "g#s", "http://a/b/c/g#s"),
        ok_with(base, ";x", "http://a/b/c/;x"),
        ok_with(base, "", "http://a/b/c/d;p?q"),
        ok_with(base, ".", "http://a/b/c/"),
        ok_with(base, "..", "http://a/b/"),
        ok_with(base, "../g", "http://a/b/g"),
        ok_with(base, "../..", "http://a/"),
        ok_with(base, "../../../g", "http://a/g"),
        ok_with(base, "/./g", "http://a/g"),
        ok_with(base, "g;x=1/../y", "http://a/b/c/y"),
        ok_with(base, "http:g", "http://a/b/c/g"),
        ok_with(base, "HTTP:/g", "http://a/g"),
        ok_with(base, "https:g", "https://g/"),
        ok_with(base, "//user@h:81/x", "http://user@h:81/x"),
        ok_with(base, "?", "http://a/b/c/d;p?"),
        ok_with(base, "#", "http://a/b/c/d;p?q#"),
        ok_with(base, "g h", "http://a/b/c/g%20h"),
        ok_with("http://u:p@a:81/b?q#f", "x", "http://u:p@a:81/x"),
        ok_with("http://a/b?q#f", "", "http://a/b?q"),
        ok_with("foo://h/a/b", "c", "foo://h/a/c"),
        ok_with("foo://h/a/b", "/c", "foo://h/c"),
        ok_with("foo://h/a/b", "//x/y", "foo://x/y"),
        ok_with("foo:/a/b", "c", "foo:/a/c"),
        ok_with(base, "mailto:x@y", "mailto:x@y"),
        bad_with("not a url", "g", ParseError::MissingScheme),
        bad_with(base, "//", ParseError::MissingHost),
        bad_with(base, "//h:99999", ParseError::InvalidPort),
    });
}

TEST(UrlParse, FileUrlsAndWindowsDriveLetters) {
    check({
        ok("file:///C:/x", "file:///C:/x"),
        ok("file:///C|/x", "file:///C:/x"),
        ok("file://C:/x", "file:///C:/x"),
        ok("file:C:\\x", "file:///C:/x"),
        ok("file:/C|\\x", "file:///C:/x"),
        ok("file:///C:/../..", "file:///C:/"),
        ok("file:///C:/a/../../b", "file:///C:/b"),
        ok("file://localhost/etc", "file:///etc"),
        ok("file://LOCALHOST/etc", "file:///etc"),
        ok("file://example.com/x", "file://example.com/x"),
        ok("file://[::1]/x", "file://[::1]/x"),
        ok("file:///tmp/a b", "file:///tmp/a%20b"),
        ok("file:", "file:///"),
        ok("FILE:///x", "file:///x"),
        ok("file:///CC:/x", "file:///CC:/x"),
        ok("file:///1:/x", "file:///1:/x"),
        ok_with("file:///C:/a/b", "/d", "file:///C:/d"),
        ok_with("file:///C:/a/b", "..", "file:///C:/"),
        ok_with("file:///C:/", "../../..", "file:///C:/"),
        ok_with("file:///C:/a/b", "/D:/x", "file:///D:/x"),
        ok_with("file:///C:/a/b", "D|/x", "file:///D:/x"),
        ok_with("file:///C:/a/b", "?q", "file:///C:/a/b?q"),
        ok_with("file://h/a/b", "c", "file://h/a/c"),
        ok_with("file://h/a/b", "//x/y", "file://x/y"),
        ok_with("http://a/b", "file:x", "file:///x"),
        bad("file://a b/x", ParseError::InvalidHost),
        bad("file://1.2.3.4.5/x", ParseError::InvalidIpv4),
    });
}

TEST(UrlParse, TrimsControlsAndSpacesAndDropsTabsAndNewlines) {
    check({
        ok("  https://example.com/  ", "https://example.com/"),
        ok("\x01\x1f https://example.com/a b \x1f", "https://example.com/a%20b"),
        ok("\0https://example.com/\0"sv, "https://example.com/"),
        ok("ht\ttp://exa\nmple.com/p\ra", "http://example.com/pa"),
        ok("https://h/?a\tb#c\nd", "https://h/?ab#cd"),
        ok("http://h:8\t0/", "http://h/"),
        ok("https://h/a\0b"sv, "https://h/a%00b"),
        bad(" \t\n ", ParseError::MissingScheme),
    });
}

TEST(UrlParse, ComponentGetters) {
    auto url = corvane::url::parse("HTTPS://user:pa%20ss@EXAMPLE.com:8443/a/b?c=d#e");
    ASSERT_TRUE(url.ok());
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->protocol(), "https:");
    EXPECT_TRUE(url->is_special());
    EXPECT_EQ(url->default_port(), 443);
    EXPECT_EQ(url->username(), "user");
    EXPECT_EQ(url->password(), "pa%20ss");
    EXPECT_TRUE(url->includes_credentials());
    EXPECT_EQ(url->host_type(), HostType::Domain);
    EXPECT_EQ(url->hostname(), "example.com");
    EXPECT_EQ(url->host(), "example.com:8443");
    EXPECT_EQ(url->port(), "8443");
    EXPECT_EQ(url->port_number(), 8443);
    EXPECT_EQ(url->pathname(), "/a/b");
    EXPECT_EQ(url->path_segments(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(url->query(), "c=d");
    EXPECT_EQ(url->search(), "?c=d");
    EXPECT_EQ(url->fragment(), "e");
    EXPECT_EQ(url->hash(), "#e");
    EXPECT_EQ(url->origin(), "https://example.com:8443");
    EXPECT_EQ(url->href(true), "https://user:pa%20ss@example.com:8443/a/b?c=d");

    auto plain = corvane::url::parse("https://h:443");
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(plain->port(), "");
    EXPECT_FALSE(plain->port_number().has_value());
    EXPECT_EQ(plain->host(), "h");
    EXPECT_EQ(plain->pathname(), "/");
    EXPECT_FALSE(plain->query().has_value());
    EXPECT_FALSE(plain->fragment().has_value());
    EXPECT_FALSE(plain->includes_credentials());

    // An empty query and fragment are present but give empty getters.
    auto empty = corvane::url::parse("https://h/?#");
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(empty->query(), "");
    EXPECT_EQ(empty->search(), "");
    EXPECT_EQ(empty->fragment(), "");
    EXPECT_EQ(empty->hash(), "");

    auto mail = corvane::url::parse("mailto:a@b.c");
    ASSERT_TRUE(mail.ok());
    EXPECT_TRUE(mail->has_opaque_path());
    EXPECT_FALSE(mail->has_host());
    EXPECT_EQ(mail->host_type(), HostType::None);
    EXPECT_EQ(mail->pathname(), "a@b.c");
    EXPECT_TRUE(mail->path_segments().empty() || mail->has_opaque_path());
    EXPECT_EQ(mail->origin(), "null");
    EXPECT_FALSE(mail->is_special());
    EXPECT_FALSE(mail->default_port().has_value());

    auto bare = corvane::url::parse("foo://h");
    ASSERT_TRUE(bare.ok());
    EXPECT_EQ(bare->pathname(), "");
    EXPECT_EQ(bare->host_type(), HostType::Opaque);
}

TEST(UrlParse, HostTypesAndOrigins) {
    struct Row {
        std::string_view input;
        HostType type;
        std::string_view hostname;
        std::string_view origin;
    };
    const Row rows[] = {
        {"https://example.com/", HostType::Domain, "example.com", "https://example.com"},
        {"http://0x7f.1:81/", HostType::Ipv4, "127.0.0.1", "http://127.0.0.1:81"},
        {"http://[::1]/", HostType::Ipv6, "[::1]", "http://[::1]"},
        {"ws://h:81/", HostType::Domain, "h", "ws://h:81"},
        {"ftp://h/", HostType::Domain, "h", "ftp://h"},
        {"foo://h/", HostType::Opaque, "h", "null"},
        {"foo:///p", HostType::Empty, "", "null"},
        {"file:///p", HostType::Empty, "", "null"},
        {"file://h/p", HostType::Domain, "h", "null"},
        {"foo:/p", HostType::None, "", "null"},
        {"blob:https://a.com:8/x", HostType::None, "", "https://a.com:8"},
        {"blob:foo://x/y", HostType::None, "", "null"},
        {"blob:file:///x", HostType::None, "", "null"},
        {"blob:nothing", HostType::None, "", "null"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.input);
        auto url = corvane::url::parse(row.input);
        ASSERT_TRUE(url.ok());
        EXPECT_EQ(url->host_type(), row.type);
        EXPECT_EQ(url->hostname(), row.hostname);
        EXPECT_EQ(url->origin(), row.origin);
    }
}

TEST(UrlParse, EqualityComparesSerialisations) {
    auto a = corvane::url::parse("HTTP://Example.com:80/a/./b");
    auto b = corvane::url::parse("http://example.com/a/b");
    auto c = corvane::url::parse("http://example.com/a/b#f");
    ASSERT_TRUE(a.ok() && b.ok() && c.ok());
    EXPECT_EQ(*a, *b);
    EXPECT_FALSE(*a == *c);
}

TEST(PercentEncoding, EachSetEncodesItsOwnCodePoints) {
    const std::string_view specials = " \"#<>`'?^{}/:;=@[\\]|$%&+,!()~";
    struct Row {
        EncodeSet set;
        std::string_view expected;
    };
    const Row rows[] = {
        {EncodeSet::C0Control, " \"#<>`'?^{}/:;=@[\\]|$%&+,!()~"},
        {EncodeSet::Fragment, "%20%22#%3C%3E%60'?^{}/:;=@[\\]|$%&+,!()~"},
        {EncodeSet::Query, "%20%22%23%3C%3E`'?^{}/:;=@[\\]|$%&+,!()~"},
        {EncodeSet::SpecialQuery, "%20%22%23%3C%3E`%27?^{}/:;=@[\\]|$%&+,!()~"},
        {EncodeSet::Path, "%20%22%23%3C%3E%60'%3F%5E%7B%7D/:;=@[\\]|$%&+,!()~"},
        {EncodeSet::Userinfo, "%20%22%23%3C%3E%60'%3F%5E%7B%7D%2F%3A%3B%3D%40%5B%5C%5D%7C$%&+,!()~"},
        {EncodeSet::Component, "%20%22%23%3C%3E%60'%3F%5E%7B%7D%2F%3A%3B%3D%40%5B%5C%5D%7C%24%25%26%2B%2C!()~"},
        {EncodeSet::FormUrlencoded,
         "%20%22%23%3C%3E%60%27%3F%5E%7B%7D%2F%3A%3B%3D%40%5B%5C%5D%7C%24%25%26%2B%2C%21%28%29%7E"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.set));
        EXPECT_EQ(corvane::url::percent_encode(specials, row.set), row.expected);
        // Letters, digits and "-._*" are in no set; controls, DEL and
        // non-ASCII bytes are in all of them.
        EXPECT_EQ(corvane::url::percent_encode("aZ09-._*", row.set), "aZ09-._*");
        EXPECT_EQ(corvane::url::percent_encode("\x01\x7f\xc3\xbc"sv, row.set), "%01%7F%C3%BC");
    }
    EXPECT_EQ(corvane::url::percent_encode("a b+c", EncodeSet::FormUrlencoded, true), "a+b%2Bc");
}

TEST(PercentEncoding, DecodeLeavesMalformedSequences) {
    struct Row {
        std::string_view input;
        std::string_view expected;
    };
    const Row rows[] = {
        {"%41%62c", "Abc"},
        {"%c3%BC", "\xc3\xbc"},
        {"%2x%", "%2x%"},
        {"%4", "%4"},
        {"100%", "100%"},
        {"%%41", "%A"},
        {"a+b", "a+b"},
        {"%00", "\0"sv},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(corvane::url::percent_decode(row.input), row.expected) << row.input;
    }
}

TEST(FormUrlencode, EncodesNamesAndValues) {
    EXPECT_EQ(corvane::url::form_urlencode({}), "");
    EXPECT_EQ(corvane::url::form_urlencode({{"grant_type", "refresh_token"}, {"refresh_token", "a+b/c=d"}}),
              "grant_type=refresh_token&refresh_token=a%2Bb%2Fc%3Dd");
    EXPECT_EQ(corvane::url::form_urlencode({{"a b", "x y*-._~!'()\xc3\xbc&="}}),
              "a+b=x+y*-._%7E%21%27%28%29%C3%BC%26%3D");
    EXPECT_EQ(corvane::url::form_urlencode({{"", ""}, {"k", ""}}), "=&k=");
}

}  // namespace
