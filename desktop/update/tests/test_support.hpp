/*
 * Reads and writes whole files, owns a scratch folder, and turns hex seeds into signing keys for
 * the update tests. A seed file is read line by line and each entry becomes a Signer, which signs
 * messages and gives its public half in the forms that the verifier and the key tables take.
 * Ed25519 derives the pair and its signatures from the seed alone, so the same file gives the same
 * results on each run.
 */
#pragma once
// Helpers shared by the update tests: temporary folders, files, and Ed25519
// signers made from the committed TEST seeds.
#include <corvane/update/base64.hpp>
#include <corvane/update/verify.hpp>

#include <sodium.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::update::testing {

// A file that cannot be opened gives an empty string, just like an empty file. Binary mode keeps
// line endings as they are.
inline std::string read_text_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_text_file(const std::filesystem::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-update-XXXXXX").string();
        // mkdtemp writes the chosen name over the X characters in place, so the pattern has to be
        // a mutable string.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        // With an error code, a failed removal is not thrown out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would remove the same folder when it is destroyed, while the first owner still uses
    // it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// An Ed25519 key pair from a seed.
struct Signer {
    std::string name;
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};

    std::string sign(std::string_view message) const {
        std::array<std::uint8_t, crypto_sign_BYTES> sig{};
        crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                             message.size(), sk.data());
        return encode_base64(std::span<const std::uint8_t>(sig));
    }
    TrustedKey trusted() const { return TrustedKey{name, std::vector<std::uint8_t>(pk.begin(), pk.end())}; }
    std::string public_base64() const { return encode_base64(std::span<const std::uint8_t>(pk)); }
};

inline Signer signer_from_hex_seed(std::string name, std::string_view hex) {
    // A repeated call returns 1, so only a negative result is a failure.
    if (sodium_init() < 0) throw std::runtime_error("sodium_init failed");
    std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
    std::size_t len = 0;
    if (hex.size() != 64 ||
        sodium_hex2bin(seed.data(), seed.size(), hex.data(), hex.size(), nullptr, &len, nullptr) != 0 || len != 32) {
        throw std::runtime_error("bad seed for " + name);
    }
    Signer s;
    s.name = std::move(name);
    crypto_sign_seed_keypair(s.pk.data(), s.sk.data(), seed.data());
    return s;
}

// The committed TEST seeds of a "name hex-seed" file.
inline std::map<std::string, Signer> test_signers(std::string_view file) {
    std::istringstream lines(read_text_file(std::filesystem::path(CORVANE_UPDATE_TEST_KEYS_DIR) / file));
    std::map<std::string, Signer> out;
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name, seed;
        fields >> name >> seed;
        // emplace keeps the first entry of a repeated name.
        out.emplace(name, signer_from_hex_seed(name, seed));
    }
    return out;
}

}  // namespace corvane::update::testing
