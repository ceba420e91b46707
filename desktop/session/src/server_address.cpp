// Which server addresses are accepted, their written form, request URLs.
#include "internal.hpp"

#include <cstdint>

namespace corvane::session {

namespace {

// Trims Unicode white space at both ends; an invalid byte is not space.
std::string_view trim_unicode_space(std::string_view s) {
    // begin equal to the size means that no other character has been seen yet, and end stays one
    // past the last one. For "  a b " they become 2 and 5, giving "a b" with its inner space.
    std::size_t begin = s.size(), end = 0, i = 0;
    while (i < s.size()) {
        auto [c, len] = decode_at(s, i);
        bool space = len != 0 && is_unicode_space(c);
        // An invalid byte has length 0; stepping over one byte keeps the loop moving.
        std::size_t step = len == 0 ? 1 : len;
        if (!space) {
            if (begin == s.size()) begin = i;
            end = i + step;
        }
        i += step;
    }
    return begin == s.size() ? std::string_view() : s.substr(begin, end - begin);
}

// An IPv6 address is expected in brackets, as the host name of a parsed URL has it.
bool is_loopback_host(const std::string& host) {
    if (host == "localhost" || host == "127.0.0.1" || host == "[::1]") return true;
    // A name under .localhost, with at least one character before the dot.
    constexpr std::string_view suffix = ".localhost";
    return host.size() > suffix.size() && host.ends_with(suffix);
}

}  // namespace

Result<url::Url, SessionError> parse_server_address(std::string_view typed) {
    std::string_view trimmed = trim_unicode_space(typed);
    std::string text = trimmed.find("://") != std::string_view::npos ? std::string(trimmed)
                                                                     : "https://" + std::string(trimmed);
    auto parsed = url::parse(text);
    if (!parsed) return fail(SessionError(SessionError::Kind::InvalidServer));
    const url::Url& u = *parsed;
    bool ok = u.pathname() == "/" && !u.has_opaque_path() && !u.query().has_value() &&
              !u.fragment().has_value() && u.username().empty() && u.password().empty() && u.has_host() &&
              !u.hostname().empty() &&
              (u.scheme() == "https" || (u.scheme() == "http" && is_loopback_host(u.hostname())));
    if (!ok) return fail(SessionError(SessionError::Kind::InvalidServer));
    return std::move(parsed).value();
}

// A text of slashes alone becomes empty.
std::string trim_trailing_slashes(std::string_view text) {
    std::size_t end = text.find_last_not_of('/');
    return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

// The path must bring its own leading slash, as none is added.
std::string join_url(std::string_view base, std::string_view path) {
    return trim_trailing_slashes(base) + std::string(path);
}

std::string written_form(const url::Url& server) { return trim_trailing_slashes(server.href()); }

}  // namespace corvane::session
