// The API path rule: which paths the page may send to the server.
#include "internal.hpp"

namespace corvane::session {

namespace {

// Any https origin whose host can never resolve (.invalid is reserved).
constexpr std::string_view placeholder_origin = "https://api-path.invalid";

bool contains_ascii_lower(std::string_view text, std::string_view needle) {
    if (needle.size() > text.size()) return false;
    for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
        bool match = true;
        for (std::size_t k = 0; k < needle.size() && match; ++k) {
            char c = text[i + k];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            match = c == needle[k];
        }
        if (match) return true;
    }
    return false;
}

// U+0000..U+001F, U+007F..U+009F, "#" and Unicode white space.
bool has_refused_character(std::string_view text) {
    std::string decoded = utf8_lossy(text);
    std::size_t i = 0;
    while (i < decoded.size()) {
        auto [c, len] = decode_at(decoded, i);
        if (len == 0) return true;  // cannot happen after utf8_lossy
        i += len;
        bool control = c <= 0x1F || (c >= 0x7F && c <= 0x9F);
        if (control || is_unicode_space(c) || c == '#') return true;
    }
    return false;
}

// True when a segment of the path could turn into a dot segment, a slash or
// a NUL on a server that decodes it once or more, drops ";" parameters, ends
// the path at a NUL or reads a backslash as a slash. The web client never
// builds such a segment: it encodes each one with encodeURIComponent, which
// leaves "." as it is and so never writes "%2e", and encodes "%", ";", "\\"
// and NUL only when they are part of an id.
bool hides_a_dot_segment(std::string_view segment) {
    std::string text(segment);
    // Each round is one more decoding a server might do; a text that no
    // longer changes has shown every form it has.
    for (int round = 0; round < 8; ++round) {
        if (round > 0 && (text.find('/') != std::string::npos || text.find('\\') != std::string::npos ||
                          text.find('\0') != std::string::npos))
            return true;
        std::string_view piece = text;
        piece = piece.substr(0, piece.find(';'));
        if (piece == "." || piece == "..") return true;
        std::string decoded = url::percent_decode(text);
        if (decoded == text) return false;
        text = std::move(decoded);
    }
    return true;  // still decoding after eight rounds
}

}  // namespace

Result<void, SessionError> check_api_path(std::string_view path) {
    const SessionError forbidden(SessionError::Kind::Forbidden);
    std::string_view part = path.substr(0, path.find('?'));
    if (part.empty()) return fail(forbidden);
    auto parsed = url::parse(std::string(placeholder_origin) + std::string(part));
    if (!parsed) return fail(forbidden);
    if (!part.starts_with("/api/v1/") || part.find("..") != std::string_view::npos ||
        part.find("//") != std::string_view::npos || part.find('\\') != std::string_view::npos)
        return fail(forbidden);
    if (contains_ascii_lower(part, "%2f") || contains_ascii_lower(part, "%5c")) return fail(forbidden);
    if (parsed->pathname() != part || parsed->fragment().has_value() || parsed->query().has_value())
        return fail(forbidden);
    if (has_refused_character(path)) return fail(forbidden);
    for (std::size_t start = 0; start <= part.size();) {
        std::size_t slash = part.find('/', start);
        std::size_t end = slash == std::string_view::npos ? part.size() : slash;
        if (hides_a_dot_segment(part.substr(start, end - start))) return fail(forbidden);
        start = end + 1;
    }
    return {};
}

}  // namespace corvane::session
