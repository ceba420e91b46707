// The API path rule: which paths the page may send to the server.
#include "internal.hpp"

#include <algorithm>
#include <array>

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
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        // ASCII only: the controls, the white space among them, space, DEL and "#".
        return std::any_of(text.begin(), text.end(), [](char c) { return c <= 0x20 || c == 0x7F || c == '#'; });
    }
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
    if (segment.find('%') == std::string_view::npos) {
        // Nothing to decode: only the segment as it is.
        std::string_view piece = segment.substr(0, segment.find(';'));
        return piece == "." || piece == "..";
    }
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

// Characters that the URL parser copies unchanged into a special URL's path and query.
constexpr std::array<bool, 256> kept_by_parser_table = [] {
    std::array<bool, 256> kept{};
    for (int c = 'a'; c <= 'z'; ++c) kept[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c) kept[c] = true;
    for (int c = '0'; c <= '9'; ++c) kept[c] = true;
    for (char c : std::string_view("-._~!$&()*+,;=:@/%?")) kept[static_cast<unsigned char>(c)] = true;
    return kept;
}();

bool kept_by_parser(char c) { return kept_by_parser_table[static_cast<unsigned char>(c)]; }

}  // namespace

bool parses_as_written(std::string_view path) {
    if (!path.starts_with('/')) return false;
    // One pass: every character one the parser keeps; in the path part (before the first "?") no
    // "%2e" (it may stand for a dot of a dot segment) and no segment made of dots only.
    std::size_t n = path.size(), segment = 1;
    bool only_dots = true, query = false;
    for (std::size_t i = 0; i < n; ++i) {
        char c = path[i];
        if (!kept_by_parser(c)) return false;
        if (query) continue;
        if (c == '/' || c == '?') {
            if (i > segment && only_dots) return false;
            segment = i + 1;
            only_dots = true;
            query = c == '?';
        } else if (c != '.') {
            only_dots = false;
            if (c == '%' && i + 2 < n && path[i + 1] == '2' && (path[i + 2] == 'e' || path[i + 2] == 'E')) return false;
        }
    }
    return query || n <= segment || !only_dots;
}

Result<void, SessionError> check_api_path(std::string_view path) {
    const SessionError forbidden(SessionError::Kind::Forbidden);
    std::string_view part = path.substr(0, path.find('?'));
    if (part.empty()) return fail(forbidden);
    if (!part.starts_with("/api/v1/") || part.find("..") != std::string_view::npos ||
        part.find("//") != std::string_view::npos || part.find('\\') != std::string_view::npos)
        return fail(forbidden);
    bool escapes = part.find('%') != std::string_view::npos;
    if (escapes && (contains_ascii_lower(part, "%2f") || contains_ascii_lower(part, "%5c"))) return fail(forbidden);
    // The path must be its own parsed form; one of characters the parser keeps as they are is.
    if (!parses_as_written(part)) {
        auto parsed = url::parse(std::string(placeholder_origin) + std::string(part));
        if (!parsed || parsed->pathname() != part || parsed->fragment().has_value() || parsed->query().has_value())
            return fail(forbidden);
    }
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
