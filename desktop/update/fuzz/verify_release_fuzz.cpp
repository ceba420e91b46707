// libFuzzer target for the release verification. Two kinds of input, told
// apart by the first byte:
//   'S'  signed: the rest is "version 0x1F metadata text 0x1F envelope text";
//        the target signs both texts with its own trusted keys, so that the
//        record readers and the window, installation and version steps run;
//   else the whole input is the text of a release answer, read as one generic
//        JSON value as the update check reads it.
// An accepted offer must be consistent with the answer and must survive the
// update state file unchanged.
#include "fuzz_keys.hpp"

#include <corvane/update/state.hpp>
#include <corvane/update/verify.hpp>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace corvane::update;

constexpr std::int64_t now = 1714564800;  // 2024-05-01T12:00:00Z
constexpr std::string_view target = "windows-x86_64";

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "verify_release: %s\n", what);
    std::abort();
}

struct Keys {
    fuzzing::FuzzKey release_1{0x11}, release_2{0x12}, server_1{0x21};
    std::vector<TrustedKey> metadata{release_1.trusted("release-1"), release_2.trusted("release-2")};
    std::vector<TrustedKey> envelope{server_1.trusted("server-1")};
    Installation installation{*parse_version("1.5.0"), "6f1c2b4e-9d3a-4c5b-8e7f-102132435465", std::string(target)};
};

void check_accepted(const Verified& v, const nlohmann::json& answer, const Keys& keys) {
    const auto version = parse_version(v.version);
    if (!version) broken("the accepted version does not parse");
    if (!answer["version"].is_string() || answer["version"].get<std::string>() != v.version) {
        broken("the accepted version is not the answer's");
    }
    if (!version_allowed(keys.installation.current, *version, v.rollback)) broken("a downgrade was accepted");
    // The offer as the update state file keeps it while it installs.
    Stored stored;
    stored.install_id = keys.installation.install_id;
    stored.installing = v;
    const std::string written = write_stored(stored);
    const auto back = read_stored(written);
    if (!back) broken("the state file with the accepted offer does not read back");
    if (*back != stored) broken("the accepted offer changed in the state file");
    (void)notes_for_language(v, "de");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Keys keys;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    nlohmann::json answer;
    if (!input.empty() && input[0] == 'S') {
        const auto parts = fuzzing::split_parts(input.substr(1), 3);
        const std::string metadata(parts[1]), envelope(parts[2]);
        answer = {
            {"version", std::string(parts[0])},
            {"corvane",
             {
                 {"metadata", metadata},
                 {"metadata_signature", keys.release_1.sign(metadata)},
                 {"metadata_key", "release-1"},
                 {"envelope", envelope},
                 {"envelope_signature", keys.server_1.sign(envelope)},
                 {"envelope_key", "server-1"},
             }},
        };
    } else {
        answer = nlohmann::json::parse(input, nullptr, false);
        if (answer.is_discarded()) return 0;
    }
    const auto result = verify_release(keys.metadata, keys.envelope, answer, keys.installation, now);
    if (result) check_accepted(*result, answer, keys);
    return 0;
}
