#pragma once
// Standard Base64 (RFC 4648 section 4) in its strict form: the closing "="
// characters are required, bits left over in the last character must be zero,
// and no white space or other character is allowed.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::update {

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);
std::string encode_base64(std::span<const std::uint8_t> bytes);
std::string encode_base64(std::string_view bytes);

}  // namespace corvane::update
