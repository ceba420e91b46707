/*
 * Turns text into a Url and a Url back into text. Parser::run strips the input and walks it once
 * with a state machine, filling the Url part by part; the authority's host text goes to
 * parse_host, which returns a normalised domain, IPv4, IPv6 or opaque host. User info, path, query
 * and fragment are percent-encoded while they are stored, so href() and the other getters only
 * join finished pieces. The functions share no changing state: just the encode tables, built at
 * compile time, and one IDNA converter, created on first use.
 */
#include "corvane/url.hpp"

#include <unicode/uidna.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <memory>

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
    // Reached only for a value outside the enumeration, since each enumerator returns above.
    return "the text is not a URL";
}

namespace {

// ---------------------------------------------------------------------------
// Code point classes (on bytes: everything above 0x7F is a UTF-8 byte)

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// These tests take an int so that the parser can pass its end marker, -1, which belongs to no
// class.
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_alnum(int c) { return is_alpha(c) || is_digit(c); }
char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
// The caller must have checked is_hex first; any other character gives a meaningless number. 'f'
// gives 15, as does 'F'.
int hex_value(int c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

bool is_c0_or_space(unsigned char c) { return c <= 0x20; }
bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

// "%" is not in this list, because an opaque host keeps its percent-escapes as they are. Domains
// add it in is_forbidden_domain.
bool is_forbidden_host(unsigned char c) {
    switch (c) {
        case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<':
        case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
            return true;
        default:
            return false;
    }
}

// Applied after percent-decoding, so a "%" seen here is a literal one: "a%25b" has become "a%b"
// and is refused.
bool is_forbidden_domain(unsigned char c) { return is_forbidden_host(c) || c <= 0x1F || c == '%' || c == 0x7F; }

// ---------------------------------------------------------------------------
// Percent-encoding

constexpr bool in_set_rule(unsigned char c, EncodeSet set) {
    // Bytes above 0x7E are DEL and all parts of non-ASCII UTF-8 sequences, so non-ASCII text is
    // encoded whichever set is used.
    if (c < 0x20 || c > 0x7E) return true;  // the C0 control set, in every set
    switch (set) {
        case EncodeSet::C0Control:
            return false;
        case EncodeSet::Fragment:
            return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
        case EncodeSet::Query:
            return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
        case EncodeSet::SpecialQuery:
            // From here on the larger sets build on smaller ones, so a character added to the
            // query rule also enters the path, userinfo, component and form sets. The fragment
            // rule stands apart.
            return in_set_rule(c, EncodeSet::Query) || c == '\'';
        case EncodeSet::Path:
            return in_set_rule(c, EncodeSet::Query) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
        case EncodeSet::Userinfo:
            return in_set_rule(c, EncodeSet::Path) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
                   c == '[' || c == '\\' || c == ']' || c == '|';
        case EncodeSet::Component:
            return in_set_rule(c, EncodeSet::Userinfo) || c == '$' || c == '%' || c == '&' || c == '+' || c == ',';
        case EncodeSet::FormUrlencoded:
            return in_set_rule(c, EncodeSet::Component) || c == '!' || c == '\'' || c == '(' || c == ')' || c == '~';
    }
    return true;
}

// Relies on FormUrlencoded being the last enumerator. A set placed after it would have no table,
// and in_set would index past the end.
constexpr int kSetCount = static_cast<int>(EncodeSet::FormUrlencoded) + 1;

// One 256-entry table per set, built at compile time from the rules above.
constexpr auto kSetTables = [] {
    std::array<std::array<bool, 256>, kSetCount> tables{};
    for (int set = 0; set < kSetCount; set++) {
        for (int c = 0; c < 256; c++) tables[set][c] = in_set_rule(static_cast<unsigned char>(c), static_cast<EncodeSet>(set));
    }
    return tables;
}();

inline bool in_set(unsigned char c, EncodeSet set) { return kSetTables[static_cast<int>(set)][c]; }

constexpr char kHex[] = "0123456789ABCDEF";

// "%" belongs to the component and form sets only. In the other sets an escape already present in
// the input, such as "%20", therefore passes through and is not encoded twice.
void append_encoded(std::string& out, unsigned char c, EncodeSet set) {
    if (in_set(c, set)) {
        out += '%';
        // The high four bits come first: byte 0xC3 becomes "%C3".
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    } else {
        out += static_cast<char>(c);
    }
}

// Appends a whole run, copying the stretches that need no encoding at once.
void append_encoded_run(std::string& out, std::string_view run, EncodeSet set) {
    // Start of the stretch that has been scanned but not yet copied. For "a b" in a path, "a" is
    // copied at the space, then "%20" is written, this moves to 2, and the tail "b" follows after
    // the loop.
    std::size_t clean = 0;
    for (std::size_t i = 0; i < run.size(); i++) {
        const auto c = static_cast<unsigned char>(run[i]);
        if (!in_set(c, set)) continue;
        out.append(run.data() + clean, i - clean);
        append_encoded(out, c, set);
        clean = i + 1;
    }
    out.append(run.data() + clean, run.size() - clean);
}

// ---------------------------------------------------------------------------
// UTF-8

bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t n;
        std::uint32_t cp;
        if (c < 0x80) { i++; continue; }
        // n is the number of continuation bytes and cp collects the code point. 0xC0 and 0xC1 are
        // refused as lead bytes because they could only start overlong forms, and bytes above 0xF4
        // because they lie beyond U+10FFFF.
        if (c >= 0xC2 && c <= 0xDF) { n = 1; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { n = 2; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { n = 3; cp = c & 0x07; }
        else return false;
        for (std::size_t k = 1; k <= n; k++) {
            // A sequence cut off by the end of the text is invalid.
            if (i + k >= s.size()) return false;
            auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Refuses code points written with more bytes than they need, those beyond U+10FFFF, and
        // surrogates. E0 80 80 gives 0, which is below 0x800; ED A0 80 gives 0xD800.
        if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

bool is_ascii(std::string_view s) {
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}


bool starts_with_xn(std::string_view label) {
    return label.size() >= 4 && to_lower(label[0]) == 'x' && to_lower(label[1]) == 'n' && label[2] == '-' &&
           label[3] == '-';
}

// ---------------------------------------------------------------------------
// IDNA: domain to ASCII as the URL Standard has it: UTS #46 ToASCII,
// non-transitional, CheckBidi and CheckJoiners on, CheckHyphens, STD3 rules
// and VerifyDnsLength off. ICU's implementation is the one browsers use.

// The one converter; ICU's UTS #46 objects are immutable and safe to share
// between threads.
const UIDNA* uts46() {
    // Initialised once, even with several threads arriving together. If creation fails the null is
    // kept too, and every domain that needs the converter is then refused.
    static const UIDNA* converter = [] {
        UErrorCode status = U_ZERO_ERROR;
        UIDNA* made = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                                          UIDNA_NONTRANSITIONAL_TO_UNICODE,
                                      &status);
        return U_SUCCESS(status) ? made : nullptr;
    }();
    return converter;
}

// The errors that the options above switch off: hyphen rules and DNS lengths
// (an empty label is a length error too).
constexpr std::uint32_t kIgnoredIdnaErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                             UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                             UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

std::optional<std::string> uts46_to_ascii(const std::string& domain) {
    const UIDNA* converter = uts46();
    // The size limit keeps the doubled buffer and the casts to int32_t below within range.
    if (converter == nullptr || domain.size() > static_cast<std::size_t>(INT32_MAX / 4)) return {};
    std::string out(domain.size() * 2 + 64, '\0');
    // The first attempt uses a guessed buffer. On overflow ICU reports the length it needs, and
    // the second attempt runs with a buffer of that size plus one.
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        int32_t length = uidna_nameToASCII_UTF8(converter, domain.data(), static_cast<int32_t>(domain.size()),
                                                out.data(), static_cast<int32_t>(out.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
            out.assign(static_cast<std::size_t>(length) + 1, '\0');
            continue;
        }
        // ICU reports problems with the name itself in info.errors and not in status, so both have
        // to be looked at. Bits outside the ignored group refuse the domain.
        if (U_FAILURE(status) || (info.errors & ~kIgnoredIdnaErrors) != 0) return {};
        // Cuts the oversized buffer down to the text that was written.
        out.resize(static_cast<std::size_t>(length));
        return out;
    }
    return {};
}

// Some label of the ASCII domain starts with "xn--" in any case.
bool has_a_label(std::string_view domain) {
    // start may equal the size, as after the dot in "a.", where substr still gives an empty view.
    // The view passed on runs to the end of the domain, which is enough because only its first
    // four characters are tested.
    for (std::size_t start = 0; start <= domain.size();) {
        if (starts_with_xn(domain.substr(start))) return true;
        auto dot = domain.find('.', start);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return false;
}

// Returns the lower-case ASCII form, or none when the domain is refused or nothing is left of it.
// A domain that already contains "xn--" labels must take the long way, so that ICU validates them.
std::optional<std::string> domain_to_ascii(std::string domain) {
    // The common case: an ASCII domain without A-labels only needs
    // lower-casing, which is all that ToASCII would do to it.
    if (is_ascii(domain) && !has_a_label(domain)) {
        for (auto& c : domain) c = to_lower(c);
        if (domain.empty()) return {};
        return domain;
    }
    // UTS #46 since Unicode 15.1 maps the capital sharp s to the small one
    // (so faẞ.de is faß.de, as in browsers), where the ICU of Debian 12 still
    // has Unicode 15.0's "ss"; the mapping is applied here first.
    for (std::size_t at = 0; (at = domain.find("\xE1\xBA\x9E", at)) != std::string::npos;) domain.replace(at, 3, "\xC3\x9F");
    auto result = uts46_to_ascii(domain);
    // A domain made up only of ignored code points, such as a soft hyphen, maps to the empty text
    // and is not a host.
    if (!result || result->empty()) return {};
    return result;
}

// ---------------------------------------------------------------------------
// IPv4

// The IPv4 number parser; none for a part that is not a number. Values
// beyond 32 bits saturate (they are out of range either way).
std::optional<std::uint64_t> ipv4_number(std::string_view input) {
    // An empty part is not a number, which is why "1..2" fails as an address.
    if (input.empty()) return {};
    int radix = 10;
    if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
        radix = 16;
        input.remove_prefix(2);
    } else if (input.size() >= 2 && input[0] == '0') {
        radix = 8;
        input.remove_prefix(1);
    }
    // Only the prefix "0x" was there, and that counts as zero.
    if (input.empty()) return 0;
    std::uint64_t value = 0;
    for (char c : input) {
        int d;
        if (radix == 16 && is_hex(c)) d = hex_value(c);
        else if (radix == 10 && is_digit(c)) d = c - '0';
        else if (radix == 8 && c >= '0' && c <= '7') d = c - '0';
        else return {};
        value = value * radix + d;
        // Capping at each step keeps a long run of digits from wrapping around to a small,
        // valid-looking value. The cap, 2^40, is above the largest limit parse_ipv4 allows, 2^32,
        // so a capped number still fails there.
        if (value > (1ull << 40)) value = 1ull << 40;
    }
    return value;
}

// Returns at least one part, which parse_ipv4 relies on when it calls back(). A trailing dot gives
// an empty last part. The parts are views, so the text must outlive them.
std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        auto end = s.find('.', start);
        if (end == std::string_view::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, end - start));
        start = end + 1;
    }
}

// Decides whether a domain must be read as an IPv4 address. Only the last label counts, after one
// trailing dot is removed, so "a.b.1" is treated as an address, fails in parse_ipv4, and is not
// accepted as a domain.
bool ends_in_number(std::string_view input) {
    if (input.ends_with('.')) {
        input.remove_suffix(1);
        if (input.empty()) return false;  // "." alone: a single empty part
    }
    auto dot = input.rfind('.');
    auto last = dot == std::string_view::npos ? input : input.substr(dot + 1);
    if (!last.empty()) {
        bool digits = true;
        for (char c : last) digits = digits && is_digit(c);
        if (digits) return true;
    }
    return ipv4_number(last).has_value();
}

// Accepts one to four parts, the last of which fills all the bytes that are left. "127.1" has two
// parts, so 127 goes to the top byte and 1 to the lower three, giving 127.0.0.1.
std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
    auto parts = split_dots(input);
    // Drops the empty part left by one trailing dot, so "1.2.3.4." is accepted.
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return {};
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto n = ipv4_number(part);
        if (!n) return {};
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); i++) {
        if (numbers[i] > 255) return {};
    }
    // The last of n parts must be below 256^(5-n): 2^32 when it stands alone, 2^24 after one other
    // part, 256 as the fourth.
    if (numbers.back() >= (1ull << (8 * (5 - numbers.size())))) return {};
    std::uint64_t ipv4 = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); i++) ipv4 += numbers[i] << (8 * (3 - i));
    return static_cast<std::uint32_t>(ipv4);
}

std::string serialize_ipv4(std::uint32_t address) {
    // Starts with the top byte, so 0x7F000001 is written 127.0.0.1.
    std::string out;
    for (int i = 3; i >= 0; i--) {
        out += std::to_string((address >> (8 * i)) & 0xFF);
        if (i != 0) out += '.';
    }
    return out;
}

// ---------------------------------------------------------------------------
// IPv6

using Ipv6 = std::array<std::uint16_t, 8>;

// Takes the text between the brackets. piece is the index of the next 16-bit piece to fill, and
// compress is the index just after a "::", or -1 while none has been seen.
std::optional<Ipv6> parse_ipv6(std::string_view input) {
    Ipv6 address{};
    int piece = 0;
    int compress = -1;
    std::size_t p = 0;
    // Gives -1 past the end, so the look-ahead below needs no bounds checks of its own.
    auto at = [&](std::size_t i) -> int { return i < input.size() ? static_cast<unsigned char>(input[i]) : -1; };

    // A leading colon is valid only as part of "::". The "::" itself uses up one piece, which
    // stays zero.
    if (at(p) == ':') {
        if (at(p + 1) != ':') return {};
        p += 2;
        piece++;
        compress = piece;
    }
    while (at(p) != -1) {
        if (piece == 8) return {};
        // The colon that ends a piece was consumed further down, so a colon here is the second of
        // a pair. Only one "::" is allowed, since with two the number of zeros in each would be
        // unknown.
        if (at(p) == ':') {
            if (compress != -1) return {};
            p++;
            piece++;
            compress = piece;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        while (length < 4 && is_hex(at(p))) {
            value = value * 16 + hex_value(at(p));
            p++;
            length++;
        }
        // A dot means the digits just read belong to an IPv4 tail. They were read as hexadecimal,
        // so the position goes back to read them again as decimal.
        if (at(p) == '.') {
            if (length == 0) return {};
            p -= length;
            // The tail fills two pieces, so at least two must still be free.
            if (piece > 6) return {};
            int numbers_seen = 0;
            while (at(p) != -1) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4) p++;
                    else return {};
                }
                if (!is_digit(at(p))) return {};
                while (is_digit(at(p))) {
                    int number = at(p) - '0';
                    if (ipv4_piece == -1) ipv4_piece = number;
                    else if (ipv4_piece == 0) return {};
                    else ipv4_piece = ipv4_piece * 10 + number;
                    if (ipv4_piece > 255) return {};
                    p++;
                }
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
                numbers_seen++;
                if (numbers_seen == 2 || numbers_seen == 4) piece++;
            }
            if (numbers_seen != 4) return {};
            break;
        } else if (at(p) == ':') {
            p++;
            // A single colon at the end, as in "1:", promises a piece that never comes.
            if (at(p) == -1) return {};
        } else if (at(p) != -1) {
            return {};
        }
        address[piece] = static_cast<std::uint16_t>(value);
        piece++;
    }
    if (compress != -1) {
        // Moves the pieces read after "::" to the end and leaves zeros in the gap. For "1::2" the
        // 2 was stored at index 2, compress is 2 and piece is 3, so one swap takes it to index 7.
        int swaps = piece - compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[compress + swaps - 1]);
            piece--;
            swaps--;
        }
    } else if (piece != 8) {
        // Without "::" all eight pieces must have been written out.
        return {};
    }
    return address;
}

std::string serialize_ipv6(const Ipv6& address) {
    // The first longest run of two or more zero pieces is compressed.
    int compress = -1;
    // Starting at 1 means that a single zero piece is not compressed, and the strict comparison
    // below keeps the first of two equally long runs: 1:0:0:2:0:0:3:4 becomes [1::2:0:0:3:4].
    int best = 1;
    for (int i = 0; i < 8;) {
        if (address[i] != 0) {
            i++;
            continue;
        }
        int j = i;
        while (j < 8 && address[j] == 0) j++;
        if (j - i > best) {
            best = j - i;
            compress = i;
        }
        i = j;
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "[";
    bool ignore0 = false;
    for (int i = 0; i < 8; i++) {
        // Skips the rest of the compressed run. The first piece that is not zero ends the
        // skipping, so later zeros are written as "0".
        if (ignore0 && address[i] == 0) continue;
        ignore0 = false;
        if (compress == i) {
            // The piece before has already written its own colon, so one more completes "::". At
            // index 0 there is no such piece and both are needed.
            out += (i == 0) ? "::" : ":";
            ignore0 = true;
            continue;
        }
        std::string digits;
        unsigned v = address[i];
        // The loop body runs at least once, so a zero piece gives "0" and not an empty text.
        // Leading zeros are never produced.
        do {
            digits.insert(digits.begin(), hex[v & 0xF]);
            v >>= 4;
        } while (v != 0);
        out += digits;
        if (i != 7) out += ':';
    }
    out += ']';
    return out;
}

// ---------------------------------------------------------------------------
// The host parser

struct Host {
    HostType type;
    // The serialised form as it appears in the URL, with brackets for IPv6.
    std::string text;
};

Result<Host, ParseError> parse_opaque_host(std::string_view input) {
    for (char c : input) {
        if (c != '%' && is_forbidden_host(static_cast<unsigned char>(c))) return fail(ParseError::InvalidHost);
    }
    std::string out;
    // Only control and non-ASCII bytes are encoded. Letter case and existing percent-escapes of an
    // opaque host are kept, unlike in a domain.
    for (char c : input) append_encoded(out, static_cast<unsigned char>(c), EncodeSet::C0Control);
    if (out.empty()) return Host{HostType::Empty, {}};
    return Host{HostType::Opaque, std::move(out)};
}

Result<Host, ParseError> parse_host(std::string_view input, bool is_opaque) {
    if (!input.empty() && input.front() == '[') {
        // This also refuses a lone "[", so the text holds at least two characters when the
        // brackets are cut off below.
        if (input.back() != ']') return fail(ParseError::InvalidIpv6);
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return fail(ParseError::InvalidIpv6);
        return Host{HostType::Ipv6, serialize_ipv6(*address)};
    }
    if (is_opaque) return parse_opaque_host(input);

    // Decoded before anything is judged, so "ex%61mple.com" and "example.com" become the same
    // host.
    std::string domain = percent_decode(input);
    if (!valid_utf8(domain)) return fail(ParseError::InvalidHost);  // would decode to U+FFFD
    auto ascii = domain_to_ascii(std::move(domain));
    if (!ascii) return fail(ParseError::InvalidHost);
    // Runs on the converted text because decoding and mapping can both bring in forbidden
    // characters: "a%2Fb" has turned into "a/b" by now.
    for (char c : *ascii) {
        if (is_forbidden_domain(static_cast<unsigned char>(c))) return fail(ParseError::InvalidHost);
    }
    if (ends_in_number(*ascii)) {
        auto address = parse_ipv4(*ascii);
        if (!address) return fail(ParseError::InvalidIpv4);
        return Host{HostType::Ipv4, serialize_ipv4(*address)};
    }
    return Host{HostType::Domain, std::move(*ascii)};
}

// ---------------------------------------------------------------------------
// Schemes and path helpers

std::optional<std::uint16_t> special_default_port(std::string_view scheme, bool* special) {
    struct Entry {
        std::string_view scheme;
        // -1 marks a special scheme without a default port, which is "file".
        int port;
    };
    static constexpr Entry table[] = {{"ftp", 21}, {"file", -1}, {"http", 80}, {"https", 443}, {"ws", 80}, {"wss", 443}};
    for (const auto& e : table) {
        if (e.scheme == scheme) {
            if (special) *special = true;
            if (e.port < 0) return {};
            return static_cast<std::uint16_t>(e.port);
        }
    }
    if (special) *special = false;
    return {};
}

// Goes through the out parameter because an absent port says too little: "file" and unknown
// schemes both have none. The comparison is exact, so the scheme must already be lower case.
bool scheme_is_special(std::string_view scheme) {
    bool special = false;
    special_default_port(scheme, &special);
    return special;
}

bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_alpha(s[0]) && s[1] == ':';
}

// The letter must be a whole segment: "C:" and "C:/x" qualify, "C:x" does not.
bool starts_with_windows_drive_letter(std::string_view s) {
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
    if (s.size() == 2) return true;
    char c = s[2];
    return c == '/' || c == '\\' || c == '?' || c == '#';
}

bool ieq(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); i++) {
        if (to_lower(a[i]) != to_lower(b[i])) return false;
    }
    return true;
}

// Escaped dots count as dots because path segments are never decoded; otherwise "%2e%2e" would
// stay in the path as an ordinary segment.
bool is_single_dot(std::string_view s) { return s == "." || ieq(s, "%2e"); }

bool is_double_dot(std::string_view s) {
    return s == ".." || ieq(s, ".%2e") || ieq(s, "%2e.") || ieq(s, "%2e%2e");
}

}  // namespace

// ---------------------------------------------------------------------------
// The basic URL parser

class Parser {
public:
    static Result<Url, ParseError> run(std::string_view raw, const Url* base);

private:
    static void shorten_path(Url& url) {
        if (url.scheme_ == "file" && url.path_.size() == 1 && is_normalized_windows_drive_letter(url.path_[0])) return;
        if (!url.path_.empty()) url.path_.pop_back();
    }
    static void set_host(Url& url, Host host) {
        url.host_type_ = host.type;
        url.host_ = std::move(host.text);
    }
    // Leaves the path and query alone, since the callers differ in how much of those they keep.
    static void copy_authority(Url& url, const Url& base) {
        url.username_ = base.username_;
        url.password_ = base.password_;
        url.host_type_ = base.host_type_;
        url.host_ = base.host_;
        url.port_ = base.port_;
    }
};

Result<Url, ParseError> Parser::run(std::string_view raw, const Url* base) {
    // Leading and trailing C0 controls and spaces go; tabs and newlines go
    // everywhere.
    while (!raw.empty() && is_c0_or_space(static_cast<unsigned char>(raw.front()))) raw.remove_prefix(1);
    while (!raw.empty() && is_c0_or_space(static_cast<unsigned char>(raw.back()))) raw.remove_suffix(1);
    std::string input;
    bool has_tab_or_newline = false;
    for (char c : raw) has_tab_or_newline = has_tab_or_newline || is_tab_or_newline(c);
    // Without tabs or newlines the text is copied in one go.
    if (!has_tab_or_newline) {
        input.assign(raw);
    } else {
        input.reserve(raw.size());
        for (char c : raw) {
            if (!is_tab_or_newline(c)) input += c;
        }
    }

    enum class State {
        SchemeStart, Scheme, NoScheme, SpecialRelativeOrAuthority, PathOrAuthority, Relative, RelativeSlash,
        SpecialAuthoritySlashes, SpecialAuthorityIgnoreSlashes, Authority, Host, Port, File, FileSlash, FileHost,
        PathStart, Path, OpaquePath, Query, Fragment,
    };

    Url url;
    State state = State::SchemeStart;
    // Collects the text of the part being read. Each state empties it before handing over, except
    // FileHost when it finds a drive letter, which the Path state then takes as its first segment.
    std::string buffer;
    buffer.reserve(input.size());
    // Follows url.scheme_ and is changed only through set_scheme. It decides whether "\" acts as
    // "/", whether a host is required and how the host is parsed.
    bool special = false;
    bool at_sign_seen = false;
    // While true, a ":" belongs to an IPv6 address and does not start the port.
    bool inside_brackets = false;
    bool password_token_seen = false;
    const std::ptrdiff_t size = static_cast<std::ptrdiff_t>(input.size());

    // The end of the input is read as -1, so each state handles it like one more character.
    auto cp = [&](std::ptrdiff_t i) -> int {
        return (i >= 0 && i < size) ? static_cast<unsigned char>(input[static_cast<std::size_t>(i)]) : -1;
    };
    auto remaining = [&](std::ptrdiff_t i) -> std::string_view {
        return (i + 1 < size) ? std::string_view(input).substr(static_cast<std::size_t>(i + 1)) : std::string_view();
    };
    auto set_scheme = [&](std::string scheme) {
        url.scheme_ = std::move(scheme);
        special = scheme_is_special(url.scheme_);
    };

    // A state that does p-- hands the same character to the next state, because the loop steps
    // forward again. p is signed since it may drop to -1 on the way.
    for (std::ptrdiff_t p = 0;; p++) {
        const int c = cp(p);
        switch (state) {
            case State::SchemeStart:
                if (is_alpha(c)) {
                    buffer += to_lower(static_cast<char>(c));
                    state = State::Scheme;
                } else {
                    state = State::NoScheme;
                    p--;
                }
                break;

            case State::Scheme:
                if (is_alnum(c) || c == '+' || c == '-' || c == '.') {
                    buffer += to_lower(static_cast<char>(c));
                } else if (c == ':') {
                    set_scheme(std::move(buffer));
                    buffer.clear();
                    // "file" is special as well, so it has to be tested before the branches for
                    // special schemes.
                    if (url.scheme_ == "file") {
                        state = State::File;
                    } else if (special && base && base->scheme_ == url.scheme_) {
                        state = State::SpecialRelativeOrAuthority;
                    } else if (special) {
                        state = State::SpecialAuthoritySlashes;
                    } else if (remaining(p).starts_with('/')) {
                        state = State::PathOrAuthority;
                        p++;
                    } else {
                        url.opaque_path_ = true;
                        // The opaque path is a single element, created here because the OpaquePath
                        // state appends to path_[0].
                        url.path_.assign(1, std::string());
                        state = State::OpaquePath;
                    }
                } else {
                    // No ":" ended the scheme, so the text gathered was not one. "foo/bar" is read
                    // again from the start as a relative path.
                    buffer.clear();
                    state = State::NoScheme;
                    p = -1;  // start over from the first code point
                }
                break;

            case State::NoScheme:
                // Relative input needs a base, and an opaque base has no path to resolve against,
                // so only a fragment can be replaced there.
                if (!base || (base->opaque_path_ && c != '#')) return fail(ParseError::MissingScheme);
                if (base->opaque_path_ && c == '#') {
                    set_scheme(base->scheme_);
                    url.opaque_path_ = true;
                    url.path_ = base->path_;
                    url.query_ = base->query_;
                    url.fragment_ = std::string();
                    state = State::Fragment;
                } else if (base->scheme_ != "file") {
                    state = State::Relative;
                    p--;
                } else {
                    state = State::File;
                    p--;
                }
                break;

            case State::SpecialRelativeOrAuthority:
                if (c == '/' && remaining(p).starts_with('/')) {
                    state = State::SpecialAuthorityIgnoreSlashes;
                    p++;
                } else {
                    state = State::Relative;
                    p--;
                }
                break;

            case State::PathOrAuthority:
                if (c == '/') {
                    state = State::Authority;
                } else {
                    state = State::Path;
                    p--;
                }
                break;

            case State::Relative:
                // base is not null here: both states that lead to this one have established that.
                set_scheme(base->scheme_);
                if (c == '/' || (special && c == '\\')) {
                    state = State::RelativeSlash;
                } else {
                    copy_authority(url, *base);
                    url.path_ = base->path_;
                    // An empty input ends here and takes over the base's path and query, but not
                    // its fragment.
                    url.query_ = base->query_;
                    if (c == '?') {
                        url.query_ = std::string();
                        state = State::Query;
                    } else if (c == '#') {
                        url.fragment_ = std::string();
                        state = State::Fragment;
                    } else if (c != -1) {
                        // A relative path replaces the base's query and its last segment: "x"
                        // against "/a/b/c?q" gives "/a/b/x".
                        url.query_.reset();
                        shorten_path(url);
                        state = State::Path;
                        p--;
                    }
                }
                break;

            case State::RelativeSlash:
                if (special && (c == '/' || c == '\\')) {
                    state = State::SpecialAuthorityIgnoreSlashes;
                } else if (c == '/') {
                    state = State::Authority;
                } else {
                    // A single slash keeps the host, port and credentials of the base but starts
                    // with an empty path.
                    copy_authority(url, *base);
                    state = State::Path;
                    p--;
                }
                break;

            case State::SpecialAuthoritySlashes:
                if (c == '/' && remaining(p).starts_with('/')) {
                    state = State::SpecialAuthorityIgnoreSlashes;
                    p++;
                } else {
                    state = State::SpecialAuthorityIgnoreSlashes;
                    p--;
                }
                break;

            case State::SpecialAuthorityIgnoreSlashes:
                // Skips any number of slashes and backslashes before the authority.
                if (c != '/' && c != '\\') {
                    state = State::Authority;
                    p--;
                }
                break;

            case State::Authority:
                if (c == '@') {
                    // The previous "@" turned out to be part of the credentials, so it is put back
                    // in escaped form: "a@b@c" has the user name "a%40b" and the host "c".
                    if (at_sign_seen) buffer.insert(0, "%40");
                    at_sign_seen = true;
                    for (char b : buffer) {
                        // Only the first ":" separates the name from the password. Later ones are
                        // encoded, so "u:p:q@h" has the password "p%3Aq".
                        if (b == ':' && !password_token_seen) {
                            password_token_seen = true;
                            continue;
                        }
                        append_encoded(password_token_seen ? url.password_ : url.username_,
                                       static_cast<unsigned char>(b), EncodeSet::Userinfo);
                    }
                    buffer.clear();
                } else if (c == -1 || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
                    if (at_sign_seen && buffer.empty()) return fail(ParseError::MissingHost);
                    p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
                    buffer.clear();
                    state = State::Host;
                } else {
                    // Up to the next "@" or the end of the authority at once.
                    auto end = p + 1;
                    while (end < size) {
                        const int d = cp(end);
                        if (d == '@' || d == '/' || d == '?' || d == '#' || (special && d == '\\')) break;
                        end++;
                    }
                    buffer.append(input, static_cast<std::size_t>(p), static_cast<std::size_t>(end - p));
                    // One short of the stop character, because the loop adds one.
                    p = end - 1;
                }
                break;

            case State::Host:
                if (c == ':' && !inside_brackets) {
                    if (buffer.empty()) return fail(ParseError::MissingHost);
                    auto host = parse_host(buffer, !special);
                    if (!host) return fail(host.error());
                    set_host(url, std::move(*host));
                    buffer.clear();
                    state = State::Port;
                } else if (c == -1 || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
                    // The delimiter is left for PathStart to read.
                    p--;
                    if (special && buffer.empty()) return fail(ParseError::MissingHost);
                    auto host = parse_host(buffer, !special);
                    if (!host) return fail(host.error());
                    set_host(url, std::move(*host));
                    buffer.clear();
                    state = State::PathStart;
                } else {
                    // Up to the port or the end of the host at once.
                    auto end = p;
                    while (end < size) {
                        const int d = cp(end);
                        if ((d == ':' && !inside_brackets) || d == '/' || d == '?' || d == '#' || (special && d == '\\'))
                            break;
                        // The scan starts at p itself and not one further, so a "[" in first place
                        // is noticed before the colons of the address.
                        if (d == '[') inside_brackets = true;
                        if (d == ']') inside_brackets = false;
                        end++;
                    }
                    buffer.append(input, static_cast<std::size_t>(p), static_cast<std::size_t>(end - p));
                    p = end - 1;
                }
                break;

            case State::Port:
                if (is_digit(c)) {
                    buffer += static_cast<char>(c);
                } else if (c == -1 || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
                    if (!buffer.empty()) {
                        std::uint32_t port = 0;
                        for (char d : buffer) {
                            port = port * 10 + static_cast<std::uint32_t>(d - '0');
                            // Tested after every digit, so the number never grows beyond 655359
                            // and cannot overflow, however many digits follow.
                            if (port > 65535) return fail(ParseError::InvalidPort);
                        }
                        auto default_port = special_default_port(url.scheme_, nullptr);
                        if (default_port && *default_port == port) url.port_.reset();
                        else url.port_ = static_cast<std::uint16_t>(port);
                        buffer.clear();
                    }
                    state = State::PathStart;
                    p--;
                } else {
                    return fail(ParseError::InvalidPort);
                }
                break;

            case State::File:
                set_scheme("file");
                url.host_type_ = HostType::Empty;
                url.host_.clear();
                if (c == '/' || c == '\\') {
                    state = State::FileSlash;
                } else if (base && base->scheme_ == "file") {
                    url.host_type_ = base->host_type_;
                    url.host_ = base->host_;
                    url.path_ = base->path_;
                    url.query_ = base->query_;
                    if (c == '?') {
                        url.query_ = std::string();
                        state = State::Query;
                    } else if (c == '#') {
                        url.fragment_ = std::string();
                        state = State::Fragment;
                    } else if (c != -1) {
                        url.query_.reset();
                        // Input that starts with a drive letter replaces the whole path of the
                        // base; any other relative path only replaces its last segment.
                        if (!starts_with_windows_drive_letter(std::string_view(input).substr(static_cast<std::size_t>(p)))) {
                            shorten_path(url);
                        } else {
                            url.path_.clear();
                        }
                        state = State::Path;
                        p--;
                    }
                } else {
                    state = State::Path;
                    p--;
                }
                break;

            case State::FileSlash:
                if (c == '/' || c == '\\') {
                    state = State::FileHost;
                } else {
                    if (base && base->scheme_ == "file") {
                        url.host_type_ = base->host_type_;
                        url.host_ = base->host_;
                        auto rest = p < size ? std::string_view(input).substr(static_cast<std::size_t>(p)) : std::string_view();
                        if (!starts_with_windows_drive_letter(rest) && !base->path_.empty() &&
                            is_normalized_windows_drive_letter(base->path_[0])) {
                            url.path_.push_back(base->path_[0]);
                        }
                    }
                    state = State::Path;
                    p--;
                }
                break;

            case State::FileHost:
                if (c == -1 || c == '/' || c == '\\' || c == '?' || c == '#') {
                    p--;
                    if (is_windows_drive_letter(buffer)) {
                        // "file://C:/x": the letter is the first path segment;
                        // the buffer is kept for the path state.
                        state = State::Path;
                    } else if (buffer.empty()) {
                        url.host_type_ = HostType::Empty;
                        url.host_.clear();
                        state = State::PathStart;
                    } else {
                        auto host = parse_host(buffer, !special);
                        if (!host) return fail(host.error());
                        if (host->type == HostType::Domain && host->text == "localhost") host = Host{HostType::Empty, {}};
                        set_host(url, std::move(*host));
                        buffer.clear();
                        state = State::PathStart;
                    }
                } else {
                    buffer += static_cast<char>(c);
                }
                break;

            case State::PathStart:
                if (special) {
                    state = State::Path;
                    if (c != '/' && c != '\\') p--;
                } else if (c == '?') {
                    url.query_ = std::string();
                    state = State::Query;
                } else if (c == '#') {
                    url.fragment_ = std::string();
                    state = State::Fragment;
                } else if (c != -1) {
                    state = State::Path;
                    if (c != '/') p--;
                }
                break;

            case State::Path:
                if (c == -1 || c == '/' || (special && c == '\\') || c == '?' || c == '#') {
                    const bool slash = c == '/' || (special && c == '\\');
                    if (is_double_dot(buffer)) {
                        shorten_path(url);
                        // A ".." at the end leaves a trailing slash: "/a/b/.." becomes "/a/". When
                        // a slash follows, the next segment supplies it.
                        if (!slash) url.path_.emplace_back();
                    } else if (is_single_dot(buffer) && !slash) {
                        url.path_.emplace_back();
                    } else if (!is_single_dot(buffer)) {
                        // Only the first segment of a file path is treated as a drive, and "C|" is
                        // stored as "C:". The "|" arrives unescaped because the path set does not
                        // contain it.
                        if (url.scheme_ == "file" && url.path_.empty() && is_windows_drive_letter(buffer)) buffer[1] = ':';
                        url.path_.push_back(std::move(buffer));
                    }
                    // Puts the moved-from buffer back into a known, empty state for the next
                    // segment.
                    buffer.clear();
                    if (c == '?') {
                        url.query_ = std::string();
                        state = State::Query;
                    }
                    if (c == '#') {
                        url.fragment_ = std::string();
                        state = State::Fragment;
                    }
                } else {
                    // The rest of the segment in one go.
                    auto end = p + 1;
                    while (end < size) {
                        const int d = cp(end);
                        if (d == '/' || (special && d == '\\') || d == '?' || d == '#') break;
                        end++;
                    }
                    // "%" is not in the path set, so an escaped dot keeps its form and is still
                    // recognised at the end of the segment.
                    append_encoded_run(buffer, std::string_view(input).substr(static_cast<std::size_t>(p), static_cast<std::size_t>(end - p)),
                                       EncodeSet::Path);
                    p = end - 1;
                }
                break;

            case State::OpaquePath:
                if (c == '?') {
                    url.query_ = std::string();
                    state = State::Query;
                } else if (c == '#') {
                    url.fragment_ = std::string();
                    state = State::Fragment;
                } else if (c == ' ') {
                    // A space right before the query or fragment is encoded
                    // so that the serialisation keeps it.
                    auto rest = remaining(p);
                    if (rest.starts_with('?') || rest.starts_with('#')) url.path_[0] += "%20";
                    else url.path_[0] += ' ';
                } else if (c != -1) {
                    // Only control and non-ASCII bytes are encoded, so quotes, angle brackets and
                    // the like stay as written.
                    append_encoded(url.path_[0], static_cast<unsigned char>(c), EncodeSet::C0Control);
                }
                break;

            case State::Query:
                if (c == -1 || c == '#') {
                    // Special schemes also encode the single quote in a query.
                    const EncodeSet set = special ? EncodeSet::SpecialQuery : EncodeSet::Query;
                    // query_ holds a value here, because each state that leads to Query sets it to
                    // an empty text first. That also records a bare "?" as an empty query.
                    append_encoded_run(*url.query_, buffer, set);
                    buffer.clear();
                    if (c == '#') {
                        url.fragment_ = std::string();
                        state = State::Fragment;
                    }
                } else {
                    // Everything up to the fragment (or the end) in one go.
                    auto end = input.find('#', static_cast<std::size_t>(p));
                    if (end == std::string::npos) end = input.size();
                    buffer.append(input, static_cast<std::size_t>(p), end - static_cast<std::size_t>(p));
                    p = static_cast<std::ptrdiff_t>(end) - 1;
                }
                break;

            case State::Fragment:
                if (c != -1) {
                    // Takes all the rest, since a further "#" is an ordinary character in a
                    // fragment.
                    append_encoded_run(*url.fragment_, std::string_view(input).substr(static_cast<std::size_t>(p)),
                                       EncodeSet::Fragment);
                    p = size - 1;
                }
                break;
        }
        // The end marker has to reach a state before the loop stops. A state that did p-- at the
        // end has p below size again, so the next state still sees the -1.
        if (p >= size) break;  // the pointer is at the end of the input
    }
    return url;
}

// ---------------------------------------------------------------------------
// Url

bool Url::is_special() const { return scheme_is_special(scheme_); }

std::optional<std::uint16_t> Url::default_port() const { return special_default_port(scheme_, nullptr); }

std::string Url::host() const {
    if (!port_) return host_;
    return host_ + ":" + std::to_string(*port_);
}

std::string Url::port() const { return port_ ? std::to_string(*port_) : std::string(); }

std::string Url::pathname() const {
    // The one element of an opaque path is returned without a leading slash.
    if (opaque_path_) return path_.empty() ? std::string() : path_[0];
    std::string out;
    // Every segment brings its own slash: no segments give "", one empty segment gives "/", and
    // "a" followed by an empty one gives "/a/".
    for (const auto& segment : path_) {
        out += '/';
        out += segment;
    }
    return out;
}

// An empty query gives "" here, although href() still writes its "?".
std::string Url::search() const { return (query_ && !query_->empty()) ? "?" + *query_ : std::string(); }

std::string Url::hash() const { return (fragment_ && !fragment_->empty()) ? "#" + *fragment_ : std::string(); }

// Equality of two Urls compares this text, so whatever is left out here does not count as a
// difference.
std::string Url::href(bool exclude_fragment) const {
    std::string out = scheme_;
    out += ':';
    if (host_type_ != HostType::None) {
        out += "//";
        if (includes_credentials()) {
            out += username_;
            if (!password_.empty()) {
                out += ':';
                out += password_;
            }
            out += '@';
        }
        out += host_;
        if (port_) {
            out += ':';
            out += std::to_string(*port_);
        }
    }
    // "/." keeps a path that starts with an empty segment from reading as
    // an authority when there is no host.
    if (host_type_ == HostType::None && !opaque_path_ && path_.size() > 1 && path_[0].empty()) out += "/.";
    out += pathname();
    if (query_) {
        out += '?';
        out += *query_;
    }
    if (!exclude_fragment && fragment_) {
        out += '#';
        out += *fragment_;
    }
    return out;
}

std::string Url::origin() const {
    if (scheme_ == "blob") {
        // The path of a blob URL is itself a URL and is parsed without a base. The call to its
        // origin() goes no deeper, because the inner scheme is http or https.
        auto inner = parse(pathname());
        if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
        return "null";
    }
    if (scheme_ == "ftp" || scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss") {
        return scheme_ + "://" + host();
    }
    return "null";
}

// ---------------------------------------------------------------------------
// Public functions

Result<Url, ParseError> parse(std::string_view input, const Url* base) { return Parser::run(input, base); }

// The base is parsed first, so a bad base is an error even when the input is absolute. It lives
// only for this call, which is enough because the resulting Url owns copies of its parts.
Result<Url, ParseError> parse(std::string_view input, std::string_view base) {
    auto parsed_base = Parser::run(base, nullptr);
    if (!parsed_base) return fail(parsed_base.error());
    return Parser::run(input, &*parsed_base);
}

std::string percent_encode(std::string_view input, EncodeSet set, bool space_as_plus) {
    std::string out;
    out.reserve(input.size());
    for (char c : input) {
        // Tested before the set, which would turn the space into "%20". A literal "+" is told
        // apart from a space only with sets that encode it as "%2B", which are the component and
        // form sets.
        if (space_as_plus && c == ' ') out += '+';
        else append_encoded(out, static_cast<unsigned char>(c), set);
    }
    return out;
}

// Makes a single pass, so decoded text is not decoded again: "%2541" gives "%41". A "+" stays a
// "+", and the result may be bytes that are not valid UTF-8.
std::string percent_decode(std::string_view input) {
    if (input.find('%') == std::string_view::npos) return std::string(input);
    std::string out;
    out.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); i++) {
        // Both digits must lie inside the text, so "%4" at the end is copied as it stands.
        if (input[i] == '%' && i + 2 < input.size() && is_hex(input[i + 1]) && is_hex(input[i + 2])) {
            out += static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2]));
            i += 2;
        } else {
            out += input[i];
        }
    }
    return out;
}

// Keeps the order of the pairs and any repeated names. The pair "a b" and "c&d" gives "a+b=c%26d",
// and an empty list gives an empty text.
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    bool first = true;
    for (const auto& [name, value] : pairs) {
        if (!first) out += '&';
        first = false;
        out += percent_encode(name, EncodeSet::FormUrlencoded, true);
        out += '=';
        out += percent_encode(value, EncodeSet::FormUrlencoded, true);
    }
    return out;
}

}  // namespace corvane::url
