#pragma once
// Fixed key pairs of the fuzz targets, made from constant seeds so that every
// run and every reproduction of a finding signs alike. They are fixtures and
// are trusted nowhere else.
#include "sodium_init.hpp"

#include <corvane/update/base64.hpp>
#include <corvane/update/verify.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::update::fuzzing {

struct FuzzKey {
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};

    explicit FuzzKey(unsigned char fill) {
        std::array<unsigned char, crypto_sign_SEEDBYTES> seed;
        seed.fill(fill);
        detail::sodium_ready();
        crypto_sign_seed_keypair(pk.data(), sk.data(), seed.data());
    }

    std::array<std::uint8_t, crypto_sign_BYTES> sign_bytes(std::string_view message) const {
        std::array<std::uint8_t, crypto_sign_BYTES> sig{};
        crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                             message.size(), sk.data());
        return sig;
    }
    std::string sign(std::string_view message) const {
        const auto sig = sign_bytes(message);
        return encode_base64(std::span<const std::uint8_t>(sig));
    }
    TrustedKey trusted(std::string name) const { return TrustedKey{std::move(name), {pk.begin(), pk.end()}}; }
};

// Splits `input` at the first `count - 1` unit separators (0x1F); the last
// part keeps the rest. Missing parts are empty.
inline std::vector<std::string_view> split_parts(std::string_view input, std::size_t count) {
    std::vector<std::string_view> parts;
    while (parts.size() + 1 < count) {
        const std::size_t at = input.find('\x1f');
        if (at == std::string_view::npos) break;
        parts.push_back(input.substr(0, at));
        input.remove_prefix(at + 1);
    }
    parts.push_back(input);
    parts.resize(count);
    return parts;
}

}  // namespace corvane::update::fuzzing
