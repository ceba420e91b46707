#include <corvane/update/base64.hpp>

#include <sodium.h>

namespace corvane::update {

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
    // The closing "=" characters make every valid text a multiple of 4 long;
    // libsodium checks the padding, the leftover bits and that the whole text
    // was consumed (no characters are ignored).
    if (text.size() % 4 != 0) return std::nullopt;
    // libsodium must not be handed the null buffer of an empty vector.
    if (text.empty()) return std::vector<std::uint8_t>{};
    std::vector<std::uint8_t> out(text.size() / 4 * 3);
    std::size_t len = 0;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        return std::nullopt;
    }
    out.resize(len);
    return out;
}

std::string encode_base64(std::span<const std::uint8_t> bytes) {
    const std::size_t size = sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    std::string out(size, '\0');
    sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.resize(size - 1);  // the terminating NUL
    return out;
}

std::string encode_base64(std::string_view bytes) {
    return encode_base64(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace corvane::update
