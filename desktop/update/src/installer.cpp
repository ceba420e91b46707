// Minisign installer signatures: the public-key and signature files arrive as
// standard Base64 of their text; both the pre-hashed ("ED", BLAKE2b-512) and
// the legacy ("Ed") kind are accepted.
#include "sodium_init.hpp"
#include "strict_json.hpp"

#include <corvane/update/base64.hpp>
#include <corvane/update/installer.hpp>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace corvane::update {
namespace {

// Both prefixes end in a space and are matched byte for byte at the start of a line, so a line
// without that space is refused.
constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";
constexpr std::size_t key_id_bytes = 8;

bool unicode_white_space(std::uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

// Judges by the lead byte alone, so `i` must be inside `s` and the answer may reach past its end.
// A stray continuation byte counts as length 1.
std::size_t char_length_at(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    return b0 < 0xC0 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
}

// The code point of the well-formed UTF-8 sequence that fills `s` exactly.
std::optional<std::uint32_t> sole_code_point(std::string_view s) {
    if (s.empty() || !json::valid_utf8(s)) return std::nullopt;
    const std::size_t len = char_length_at(s, 0);
    // Text holding more than one character gives no code point, which lets the trimming below test
    // one candidate slice at a time.
    if (len != s.size()) return std::nullopt;
    const auto b0 = static_cast<unsigned char>(s[0]);
    std::uint32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    // Each continuation byte adds six bits: E2 80 89 starts as 0x2, becomes 0x80, then 0x2009, a
    // thin space.
    for (std::size_t i = 1; i < len; ++i) cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    return cp;
}

// Returns a view into the argument, so the argument's buffer must outlive it. Bytes that are not
// well-formed UTF-8 end the trimming and stay in place, for the Base64 decoder to refuse.
std::string_view trim_white_space(std::string_view s) {
    while (!s.empty()) {
        // A lead byte may promise more bytes than are left; the cut keeps the length within `s`,
        // and the truncated sequence then yields no code point.
        const std::size_t len = std::min(char_length_at(s, 0), s.size());
        const auto cp = sole_code_point(s.substr(0, len));
        if (!cp || !unicode_white_space(*cp)) break;
        s.remove_prefix(len);
    }
    while (!s.empty()) {
        // Steps back from the last byte over at most three continuation bytes, since a UTF-8
        // character has four bytes at most.
        std::size_t start = s.size() - 1;
        while (start > 0 && s.size() - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        const auto cp = sole_code_point(s.substr(start));
        if (!cp || !unicode_white_space(*cp)) break;
        s.remove_suffix(s.size() - start);
    }
    return s;
}

// Trimmed standard Base64 of UTF-8 text: the text.
std::optional<std::string> unwrap(std::string_view wrapped) {
    // Trimming has to come first: a single trailing line feed would break the multiple-of-4 length
    // that decode_base64 demands. Line breaks inside the Base64 are still refused.
    const auto bytes = decode_base64(trim_white_space(wrapped));
    if (!bytes) return std::nullopt;
    std::string text(bytes->begin(), bytes->end());
    if (!json::valid_utf8(text)) return std::nullopt;
    return text;
}

// Exactly `count` lines, each ended by a line feed (optionally preceded by a
// carriage return); the last line feed may be missing.
std::optional<std::vector<std::string_view>> lines(std::string_view text, std::size_t count) {
    // The views point into `text`, which must stay alive while they are used. With a count of 2,
    // "a\nb" and "a\nb\n" pass, while "a\n" and "a\nb\n\n" fail.
    std::vector<std::string_view> out;
    while (out.size() < count) {
        if (text.empty()) return std::nullopt;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        // The missing line feed needs its own case, because npos + 1 wraps to 0 and would hand
        // back the same text again.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    if (!text.empty()) return std::nullopt;
    return out;
}

struct PublicKey {
    std::array<std::uint8_t, key_id_bytes> key_id;
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> key;
};

// `signature` covers the installer or its hash, as `prehashed` tells; `global_signature` covers
// those signature bytes followed by the trusted comment.
struct Signature {
    bool prehashed;
    std::array<std::uint8_t, key_id_bytes> key_id;
    std::array<std::uint8_t, crypto_sign_BYTES> signature;
    std::string trusted_comment;
    std::array<std::uint8_t, crypto_sign_BYTES> global_signature;
};

std::optional<PublicKey> read_public_key(std::string_view text) {
    const auto l = lines(text, 2);
    if (!l || !(*l)[0].starts_with(untrusted_prefix)) return std::nullopt;
    const auto bytes = decode_base64((*l)[1]);
    // The exact size, 2 + 8 + 32 = 42 bytes, is what keeps the fixed-length copies below within
    // the buffer.
    if (!bytes || bytes->size() != 2 + key_id_bytes + crypto_sign_PUBLICKEYBYTES) return std::nullopt;
    // The key carries "Ed" for both signature kinds; the choice between hashed and legacy is made
    // by the signature file alone.
    if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') return std::nullopt;
    PublicKey pk;
    std::copy_n(bytes->begin() + 2, key_id_bytes, pk.key_id.begin());
    std::copy_n(bytes->begin() + 2 + key_id_bytes, pk.key.size(), pk.key.begin());
    return pk;
}

std::optional<Signature> read_signature(std::string_view text) {
    const auto l = lines(text, 4);
    // lines() has already guaranteed four entries, so indexes 0 to 3 exist here and below.
    if (!l || !(*l)[0].starts_with(untrusted_prefix) || !(*l)[2].starts_with(trusted_prefix)) return std::nullopt;
    const auto sig = decode_base64((*l)[1]);
    if (!sig || sig->size() != 2 + key_id_bytes + crypto_sign_BYTES || (*sig)[0] != 'E') return std::nullopt;
    Signature s;
    if ((*sig)[1] == 'D') {
        s.prehashed = true;
    } else if ((*sig)[1] == 'd') {
        s.prehashed = false;
    } else {
        return std::nullopt;
    }
    std::copy_n(sig->begin() + 2, key_id_bytes, s.key_id.begin());
    std::copy_n(sig->begin() + 2 + key_id_bytes, s.signature.size(), s.signature.begin());
    // The prefix is cut off because the global signature is computed over the comment without it.
    // The copy also frees the result from the lifetime of `text`.
    s.trusted_comment = std::string((*l)[2].substr(trusted_prefix.size()));
    const auto global = decode_base64((*l)[3]);
    if (!global || global->size() != crypto_sign_BYTES) return std::nullopt;
    std::copy(global->begin(), global->end(), s.global_signature.begin());
    return s;
}

}  // namespace

// True only when the installer signature and the global signature both hold; the comment itself is
// dropped.
bool verify_installer(std::string_view key_text, std::string_view signature_text,
                      std::span<const std::uint8_t> installer) {
    return verified_trusted_comment(key_text, signature_text, installer).has_value();
}

// Walks the tab-separated fields and returns the first "file:" value: "timestamp:1\tfile:app.exe"
// gives "app.exe". A bare "file:" gives an empty string, not nullopt. No signature is checked
// here; verified_trusted_comment does that.
std::optional<std::string> trusted_comment_file(std::string_view comment) {
    constexpr std::string_view field = "file:";
    while (true) {
        const std::size_t end = comment.find('\t');
        const std::string_view part = comment.substr(0, end);
        if (part.starts_with(field)) return std::string(part.substr(field.size()));
        if (end == std::string_view::npos) return std::nullopt;
        comment.remove_prefix(end + 1);
    }
}

std::optional<std::string> verified_trusted_comment(std::string_view key_text, std::string_view signature_text,
                                                    std::span<const std::uint8_t> installer) {
    const auto key_file = unwrap(key_text);
    const auto signature_file = unwrap(signature_text);
    if (!key_file || !signature_file) return std::nullopt;
    const auto pk = read_public_key(*key_file);
    auto sig = read_signature(*signature_file);
    if (!pk || !sig || !detail::sodium_ready()) return std::nullopt;
    // The id merely pairs a signature with its key; the proof comes from the two checks that
    // follow.
    if (pk->key_id != sig->key_id) return std::nullopt;

    int checked;
    if (sig->prehashed) {
        // The signed message is the unkeyed 64-byte BLAKE2b hash, so hash length and the absent
        // key must match what the signer used.
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash;
        crypto_generichash(hash.data(), hash.size(), installer.data(), installer.size(), nullptr, 0);
        checked = crypto_sign_verify_detached(sig->signature.data(), hash.data(), hash.size(), pk->key.data());
    } else {
        checked = crypto_sign_verify_detached(sig->signature.data(), installer.data(), installer.size(),
                                              pk->key.data());
    }
    if (checked != 0) return std::nullopt;

    // Signature bytes first, then the comment: this order is the signed message. It binds the
    // comment to this one signature, so a comment taken from another signature file fails.
    std::vector<std::uint8_t> global(sig->signature.begin(), sig->signature.end());
    global.insert(global.end(), sig->trusted_comment.begin(), sig->trusted_comment.end());
    if (crypto_sign_verify_detached(sig->global_signature.data(), global.data(), global.size(), pk->key.data()) != 0) {
        return std::nullopt;
    }
    return std::move(sig->trusted_comment);
}

}  // namespace corvane::update
