#pragma once
// A URL parser after the WHATWG URL Standard: the basic URL parser (with and
// without a base URL), host parsing (domains through IDNA, IPv4 in all its
// numeric forms, IPv6, opaque hosts), the percent-encode sets and the URL
// serializer with its component getters, plus the
// application/x-www-form-urlencoded serializer.
//
// Parsing never throws; a failure is a ParseError value. Validation errors
// that the standard does not treat as failures are not reported.
#include "corvane/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::url {

// Why an input is not a URL.
enum class ParseError {
    MissingScheme,  // no scheme, and no base URL that a relative input could use
    MissingHost,    // a special URL (other than file) with an empty host
    InvalidHost,    // forbidden code point, IDNA failure, bad opaque host
    InvalidIpv4,    // a host that ends in a number but is not a valid IPv4 address
    InvalidIpv6,    // a bracketed host that is not a valid IPv6 address
    InvalidPort,    // a port with a non-digit or above 65535
};

// A fixed English description of the error.
std::string_view describe(ParseError error);

enum class HostType {
    None,    // the URL has no host (null host), e.g. "mailto:x" or "foo:/p"
    Empty,   // the empty host, e.g. "file:///p" or "foo:///p"
    Domain,  // an ASCII domain after IDNA, lower case
    Ipv4,    // serialised in dotted decimal
    Ipv6,    // serialised in brackets, shortest form
    Opaque,  // the host of a non-special URL, percent-encoded as given
};

class Url {
public:
    // "https", "mailto", ... (lower case, no ":").
    const std::string& scheme() const { return scheme_; }
    // The scheme followed by ":".
    std::string protocol() const { return scheme_ + ":"; }
    // True for ftp, file, http, https, ws and wss.
    bool is_special() const;
    // 21, 80, 443, 80, 443 for ftp, http, https, ws, wss; none otherwise.
    std::optional<std::uint16_t> default_port() const;

    // Percent-encoded user name and password ("" when absent).
    const std::string& username() const { return username_; }
    const std::string& password() const { return password_; }
    bool includes_credentials() const { return !username_.empty() || !password_.empty(); }

    bool has_host() const { return host_type_ != HostType::None; }
    HostType host_type() const { return host_type_; }
    // The serialised host: "example.com", "127.0.0.1", "[::1]"; "" when the
    // host is empty or absent.
    const std::string& hostname() const { return host_; }
    // hostname, followed by ":" and the port when the URL has one.
    std::string host() const;
    // The port when it is not the scheme's default (the parser drops that).
    std::optional<std::uint16_t> port_number() const { return port_; }
    // The port as decimal text, "" when none.
    std::string port() const;

    // True for URLs such as "mailto:a@b" whose path is one opaque text.
    bool has_opaque_path() const { return opaque_path_; }
    // The segments of a hierarchical path (empty for an opaque path).
    const std::vector<std::string>& path_segments() const { return path_; }
    // The serialised path: "/a/b", "/" or, for an opaque path, its text.
    std::string pathname() const;

    // Query and fragment without their "?" and "#"; none when the URL has
    // none (an empty one, as in "https://h/?", is an empty text).
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }
    // "?" + query, or "" when the query is absent or empty.
    std::string search() const;
    // "#" + fragment, or "" when the fragment is absent or empty.
    std::string hash() const;

    // The URL serializer.
    std::string href(bool exclude_fragment = false) const;
    // The ASCII serialisation of the URL's origin: scheme "://" host [":" port]
    // for http, https, ws, wss and ftp (and for blob: URLs over one of
    // http/https), "null" for every opaque origin.
    std::string origin() const;

    friend bool operator==(const Url& a, const Url& b) { return a.href() == b.href(); }

private:
    friend class Parser;

    std::string scheme_;
    std::string username_;
    std::string password_;
    HostType host_type_ = HostType::None;
    std::string host_;
    std::optional<std::uint16_t> port_;
    bool opaque_path_ = false;
    std::vector<std::string> path_;  // one element holding the text when opaque
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

// The basic URL parser. With a base URL, relative inputs ("/x", "../y",
// "?q", "#f", "//host/p") are resolved against it.
Result<Url, ParseError> parse(std::string_view input, const Url* base = nullptr);
// Same, with the base given as text; a base that does not parse is the error.
Result<Url, ParseError> parse(std::string_view input, std::string_view base);

// The percent-encode sets of the standard.
enum class EncodeSet {
    C0Control,       // C0 controls and bytes above 0x7E
    Fragment,        // C0 control set + space " < > `
    Query,           // C0 control set + space " # < >
    SpecialQuery,    // query set + '
    Path,            // query set + ? ^ ` { }
    Userinfo,        // path set + / : ; = @ [ \ ] |
    Component,       // userinfo set + $ % & + ,
    FormUrlencoded,  // component set + ! ' ( ) ~
};

// Percent-encodes each byte of the UTF-8 input that is in the set as "%XX"
// (upper-case hexadecimal). With space_as_plus a space becomes "+" instead.
std::string percent_encode(std::string_view input, EncodeSet set, bool space_as_plus = false);

// Percent-decodes bytes: every "%" followed by two hexadecimal digits becomes
// that byte; anything else (also a lone or malformed "%") stays as it is.
std::string percent_decode(std::string_view input);

// The application/x-www-form-urlencoded serializer: names and values
// encoded with the form set, space as "+", pairs joined with "&", name and
// value with "=".
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace corvane::url
