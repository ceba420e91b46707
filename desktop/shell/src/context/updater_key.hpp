#pragma once
// The update signing public key of the "updater" plugin section: the
// standard Base64 of a two-line minisign public-key file. It is a build
// setting of the update library (CORVANE_UPDATER_PUBKEY_FILE).
#include <string_view>

#if CORVANE_SHELL_HAS_BUILD_KEYS
#include "corvane/update/build_keys.hpp"
#endif

namespace corvane::shell {

#if CORVANE_SHELL_HAS_BUILD_KEYS
inline constexpr std::string_view kUpdaterPublicKey = update::build_keys::updater_pubkey;
#else
// Without the update library: the repository's test key
// (desktop/update/keys/test/updater.pub).
inline constexpr std::string_view kUpdaterPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQkY3NjgxQTRGODY2NkRGQgpSV1Q3YldiNHBJRjJ2MnB2a2lWWTI3Zk1ka2xkS2dUdkFhMjRTbnFCRmxYb25heDJOeEJKZ3ZGdwo=";
#endif

}  // namespace corvane::shell
