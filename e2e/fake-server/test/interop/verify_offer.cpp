// Checks the fake server's signed answers with the program's own verification code and the keys
// the build trusts.
//   verify_offer release INSTALL_ID TARGET CURRENT_VERSION NOW_SECONDS < answer.json
//     prints "accepted VERSION SIZE" or "rejected NAME"
//   verify_offer installer SIGNATURE_TEXT_FILE INSTALLER_FILE
//     prints "true" or "false"
#include <corvane/update/build_keys.hpp>
#include <corvane/update/installer.hpp>
#include <corvane/update/verify.hpp>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace u = corvane::update;

static std::string read_all(std::istream& in) {
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "release" && argc == 6) {
        const auto answer = nlohmann::json::parse(read_all(std::cin), nullptr, false);
        const auto current = u::parse_version(argv[4]);
        if (!current) return 2;
        const auto metadata = u::decode_trusted_keys(u::build_keys::metadata_keys);
        const auto envelope = u::decode_trusted_keys(u::build_keys::envelope_keys);
        const u::Installation installation{*current, argv[2], argv[3]};
        const auto r = u::verify_release(metadata, envelope, answer, installation, std::stoll(argv[5]));
        if (r) {
            std::cout << "accepted " << r->version << " " << (r->size ? std::to_string(*r->size) : "null") << "\n";
        } else {
            std::cout << "rejected " << u::rejection_name(r.error()) << "\n";
        }
        return 0;
    }
    if (mode == "installer" && argc == 4) {
        std::ifstream sig(argv[2], std::ios::binary), file(argv[3], std::ios::binary);
        const std::string signature = read_all(sig);
        const std::string bytes = read_all(file);
        const std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
        std::cout << (u::verify_installer(u::build_keys::updater_pubkey, signature, data) ? "true" : "false") << "\n";
        return 0;
    }
    std::cerr << "usage: verify_offer release|installer ...\n";
    return 2;
}
