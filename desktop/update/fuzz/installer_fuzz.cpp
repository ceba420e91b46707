// libFuzzer target for the minisign check of installers. Two kinds of input,
// told apart by the first byte:
//   'F'  file: the rest is "signature file text 0x1F installer"; the target
//        wraps the text in Base64 and checks it against its own minisign key,
//        so that the signature file reader runs;
//   else "key text 0x1F signature text 0x1F installer", checked as they are.
// Every input must give an answer without a crash; a signature that verifies
// must stop verifying when the installer changes.
#include "fuzz_keys.hpp"

#include <corvane/update/base64.hpp>
#include <corvane/update/installer.hpp>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace corvane::update;

// The standard Base64 of a minisign public-key file of the fuzz key.
std::string fuzz_key_text(const fuzzing::FuzzKey& key) {
    std::vector<std::uint8_t> line = {'E', 'd', 1, 2, 3, 4, 5, 6, 7, 8};
    line.insert(line.end(), key.pk.begin(), key.pk.end());
    return encode_base64("untrusted comment: minisign public key 0807060504030201\n" + encode_base64(line) + "\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fuzzing::FuzzKey key(0x31);
    static const std::string key_text = fuzz_key_text(key);
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string key_in, signature_in;
    std::string_view installer;
    if (!input.empty() && input[0] == 'F') {
        const auto parts = fuzzing::split_parts(input.substr(1), 2);
        key_in = key_text;
        signature_in = encode_base64(parts[0]);
        installer = parts[1];
    } else {
        const auto parts = fuzzing::split_parts(input, 3);
        key_in = parts[0];
        signature_in = parts[1];
        installer = parts[2];
    }
    const auto bytes = reinterpret_cast<const std::uint8_t*>(installer.data());
    if (verify_installer(key_in, signature_in, std::span(bytes, installer.size()))) {
        std::string changed(installer);
        changed.push_back('\0');
        if (verify_installer(key_in, signature_in,
                             std::span(reinterpret_cast<const std::uint8_t*>(changed.data()), changed.size()))) {
            std::fprintf(stderr, "installer: a signature verified two different installers\n");
            std::abort();
        }
    }
    return 0;
}
