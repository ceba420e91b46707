// Base64 in its two alphabets, UTF-8 decoding and byte-class checks.
#include "internal.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace corvane::session {

namespace {

constexpr char standard_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char url_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Two output characters for every 12-bit value, so that a group of three
// bytes takes two lookups.
using PairTable = std::array<std::array<char, 2>, 4096>;
constexpr PairTable pair_table(const char* alphabet) {
    PairTable t{};
    for (int i = 0; i < 4096; ++i) t[i] = {alphabet[i >> 6], alphabet[i & 63]};
    return t;
}
constexpr PairTable standard_pairs = pair_table(standard_alphabet);
constexpr PairTable url_pairs = pair_table(url_alphabet);

// Encodes whole groups of three bytes into four characters each.
void encode_groups(const unsigned char* in, std::size_t groups, char* o, const PairTable& pairs) {
    for (std::size_t g = 0; g < groups; ++g, in += 3, o += 4) {
        std::uint32_t n = (in[0] << 16) | (in[1] << 8) | in[2];
        std::memcpy(o, pairs[n >> 12].data(), 2);
        std::memcpy(o + 2, pairs[n & 0xFFF].data(), 2);
    }
}

// The last one or two bytes: two or three characters, and the padding.
std::size_t encode_tail(const unsigned char* in, std::size_t rest, char* o, const char* alphabet, bool pad) {
    std::uint32_t n = (in[0] << 16) | (rest == 2 ? in[1] << 8 : 0);
    o[0] = alphabet[(n >> 18) & 63];
    o[1] = alphabet[(n >> 12) & 63];
    if (rest == 2) o[2] = alphabet[(n >> 6) & 63];
    if (!pad) return rest + 1;
    if (rest == 1) o[2] = '=';
    o[3] = '=';
    return 4;
}

std::string encode(std::string_view bytes, const char* alphabet, const PairTable& pairs, bool pad) {
    const std::size_t full = bytes.size() / 3, rest = bytes.size() % 3;
    std::size_t size = full * 4 + (rest == 0 ? 0 : pad ? 4 : rest + 1);
    std::string out(size, '=');
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    encode_groups(in, full, out.data(), pairs);
    if (rest != 0) encode_tail(in + full * 3, rest, out.data() + full * 4, alphabet, pad);
    return out;
}

constexpr std::array<std::int8_t, 256> decode_table() {
    std::array<std::int8_t, 256> t{};
    for (auto& v : t) v = -1;
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(standard_alphabet[i])] = static_cast<std::int8_t>(i);
    return t;
}
constexpr auto standard_values = decode_table();

// The bits of one character already in their place among the three output
// bytes (little-endian); a character outside the alphabet sets bit 24.
using PlacedTable = std::array<std::uint32_t, 256>;
constexpr std::uint32_t bad_character = 0x01000000;
constexpr PlacedTable placed(int position) {
    PlacedTable t{};
    for (int c = 0; c < 256; ++c) {
        int v = standard_values[c];
        if (v < 0) {
            t[c] = bad_character;
            continue;
        }
        auto u = static_cast<std::uint32_t>(v);
        switch (position) {
            case 0: t[c] = u << 2; break;
            case 1: t[c] = (u >> 4) | ((u & 0x0F) << 12); break;
            case 2: t[c] = ((u >> 2) << 8) | ((u & 0x03) << 22); break;
            default: t[c] = u << 16; break;
        }
    }
    return t;
}
constexpr PlacedTable placed0 = placed(0), placed1 = placed(1), placed2 = placed(2), placed3 = placed(3);

}  // namespace

std::string base64_encode(std::string_view bytes) { return encode(bytes, standard_alphabet, standard_pairs, true); }

void Base64Writer::reserve(std::uint64_t total) {
    std::uint64_t size = (total + 2) / 3 * 4;
    if (size <= out_.max_size()) out_.reserve(out_.size() + static_cast<std::size_t>(size));
}

void Base64Writer::add(std::string_view bytes) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t left = bytes.size();
    if (carried_ != 0) {
        while (carried_ < 3 && left != 0) {
            carry_[carried_++] = *in++;
            --left;
        }
        if (carried_ < 3) return;
        std::size_t at = out_.size();
        out_.resize(at + 4);
        encode_groups(carry_, 1, out_.data() + at, standard_pairs);
        carried_ = 0;
    }
    const std::size_t groups = left / 3;
    if (groups != 0) {
        // Grown within the reserved room: the new part is written once more
        // right away, while it is still in the cache.
        std::size_t at = out_.size();
        out_.resize(at + groups * 4);
        encode_groups(in, groups, out_.data() + at, standard_pairs);
        in += groups * 3;
        left -= groups * 3;
    }
    while (left != 0) {
        carry_[carried_++] = *in++;
        --left;
    }
}

void Base64Writer::finish() {
    if (carried_ == 0) return;
    char tail[4];
    std::size_t n = encode_tail(carry_, carried_, tail, standard_alphabet, true);
    out_.append(tail, n);
    carried_ = 0;
}
std::string base64url_encode(std::string_view bytes) { return encode(bytes, url_alphabet, url_pairs, false); }

std::optional<std::string> base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t padding = 0;
    if (!text.empty() && text.back() == '=') ++padding;
    if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
    const std::size_t body = text.size() - padding;
    // One spare byte, so that every group of three can be stored as four.
    std::string out(body * 6 / 8 + 1, '\0');
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    char* o = out.data();
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Faults are gathered and looked at once at the end: a text with
        // one is refused whole, whatever was written meanwhile.
        std::uint32_t faults = 0;
        for (; i + 4 <= body; i += 4, o += 3) {
            std::uint32_t n = placed0[in[i]] | placed1[in[i + 1]] | placed2[in[i + 2]] | placed3[in[i + 3]];
            faults |= n;
            std::memcpy(o, &n, 4);  // the fourth byte is the next group's first, or the spare one
        }
        if ((faults & bad_character) != 0) return std::nullopt;  // also an "=" inside the text
    } else {
        for (; i + 4 <= body; i += 4, o += 3) {
            int a = standard_values[in[i]], b = standard_values[in[i + 1]], c = standard_values[in[i + 2]],
                d = standard_values[in[i + 3]];
            if ((a | b | c | d) < 0) return std::nullopt;  // also an "=" inside the text
            std::uint32_t n = (a << 18) | (b << 12) | (c << 6) | d;
            o[0] = static_cast<char>(n >> 16);
            o[1] = static_cast<char>(n >> 8);
            o[2] = static_cast<char>(n);
        }
    }
    if (std::size_t left = body - i; left != 0) {  // 2 or 3 characters before the padding
        int a = standard_values[in[i]], b = standard_values[in[i + 1]];
        int c = left == 3 ? standard_values[in[i + 2]] : 0;
        if ((a | b | c) < 0) return std::nullopt;
        std::uint32_t n = (a << 18) | (b << 12) | (c << 6);
        // The bits below the last whole byte must be zero.
        if ((left == 2 && (n & 0xFFFF) != 0) || (left == 3 && (n & 0xFF) != 0)) return std::nullopt;
        o[0] = static_cast<char>(n >> 16);
        if (left == 3) o[1] = static_cast<char>(n >> 8);
    }
    out.pop_back();
    return out;
}

namespace {

// The lossy decoding, or none when the bytes are valid UTF-8 as they are.
std::optional<std::string> replaced_utf8(std::string_view bytes) {
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string out;
    std::size_t i = 0, n = bytes.size(), run = 0;  // bytes[run, i) are valid and not yet copied
    bool replaced = false;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    while (i < n) {
        // Runs of ASCII eight bytes at a time.
        for (std::uint64_t word; i + 8 <= n; i += 8) {
            std::memcpy(&word, b + i, 8);
            if ((word & 0x8080808080808080ull) != 0) break;
        }
        if (i >= n) break;
        if (b[i] < 0x80) {
            ++i;
            continue;
        }
        std::size_t need = 0;
        unsigned char lower = 0x80, upper = 0xBF;
        if (b[i] >= 0xC2 && b[i] <= 0xDF) {
            need = 1;
        } else if (b[i] >= 0xE0 && b[i] <= 0xEF) {
            need = 2;
            if (b[i] == 0xE0) lower = 0xA0;
            if (b[i] == 0xED) upper = 0x9F;
        } else if (b[i] >= 0xF0 && b[i] <= 0xF4) {
            need = 3;
            if (b[i] == 0xF0) lower = 0x90;
            if (b[i] == 0xF4) upper = 0x8F;
        }
        std::size_t j = i + 1;
        bool bad = need == 0;
        for (std::size_t seen = 0; !bad && seen < need; ++seen, ++j) {
            if (j >= n || b[j] < lower || b[j] > upper) bad = true;
            lower = 0x80;
            upper = 0xBF;
            if (bad) break;
        }
        if (bad) {
            // One replacement for the maximal invalid prefix; the byte that
            // broke the sequence is looked at afresh.
            if (!replaced) out.reserve(n + 16);
            replaced = true;
            out.append(bytes.substr(run, i - run));
            out.append(replacement);
            i = j;
            run = i;
        } else {
            i = j;
        }
    }
    if (!replaced) return std::nullopt;
    out.append(bytes.substr(run));
    return out;
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
    auto replaced = replaced_utf8(bytes);
    return replaced ? std::move(*replaced) : std::string(bytes);
}

std::string utf8_lossy_owned(std::string bytes) {
    auto replaced = replaced_utf8(bytes);
    return replaced ? std::move(*replaced) : std::move(bytes);
}

bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::pair<char32_t, std::size_t> decode_at(std::string_view s, std::size_t i) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) return {b, 1};
    std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (len == 0 || i + len > s.size()) return {0, 0};
    char32_t c = b & (0x3F >> (len - 1));
    for (std::size_t k = 1; k < len; ++k) {
        auto n = static_cast<unsigned char>(s[i + k]);
        if ((n & 0xC0) != 0x80) return {0, 0};
        c = (c << 6) | (n & 0x3F);
    }
    return {c, len};
}

bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Equal bytes are equal in any case (the usual match).
    if (a == b) return true;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool is_visible_ascii(std::string_view text) {
    for (unsigned char c : text)
        if (!(c == '\t' || (c >= 0x20 && c <= 0x7E))) return false;
    return true;
}

bool is_header_safe(std::string_view text) {
    for (unsigned char c : text)
        if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
    return true;
}

}  // namespace corvane::session
