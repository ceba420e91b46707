#include "corvane/url.hpp"

namespace corvane::url {

std::string_view describe(ParseError error) {
    switch (error) {
        case ParseError::MissingScheme: return "the text has no scheme";
        case ParseError::MissingHost: return "the URL has no host";
        case ParseError::InvalidHost: return "the host is not valid";
        case ParseError::InvalidIpv4: return "the IPv4 address is not valid";
        case ParseError::InvalidIpv6: return "the IPv6 address is not valid";
        case ParseError::InvalidPort: return "the port is not valid";
    }
    return "the text is not a URL";
}

bool Url::is_special() const { return false; }
std::optional<std::uint16_t> Url::default_port() const { return std::nullopt; }
std::string Url::host() const { return host_; }
std::string Url::port() const { return {}; }
std::string Url::pathname() const { return {}; }
std::string Url::search() const { return {}; }
std::string Url::hash() const { return {}; }
std::string Url::href(bool) const { return {}; }
std::string Url::origin() const { return "null"; }

Result<Url, ParseError> parse(std::string_view, const Url*) { return fail(ParseError::MissingScheme); }
Result<Url, ParseError> parse(std::string_view, std::string_view) { return fail(ParseError::MissingScheme); }
std::string percent_encode(std::string_view input, EncodeSet, bool) { return std::string(input); }
std::string percent_decode(std::string_view input) { return std::string(input); }
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>&) { return {}; }

}  // namespace corvane::url
