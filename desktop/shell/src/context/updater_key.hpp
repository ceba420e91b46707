#pragma once
// The update signing public key of the "updater" plugin section: the
// standard Base64 of a two-line minisign public-key file.
#include <string_view>

namespace corvane::shell {

// The repository's test key (desktop/update/keys/test/updater.pub).
inline constexpr std::string_view kUpdaterPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQkY3NjgxQTRGODY2NkRGQgpSV1Q3YldiNHBJRjJ2MnB2a2lWWTI3Zk1ka2xkS2dUdkFhMjRTbnFCRmxYb25heDJOeEJKZ3ZGdwo=";

}  // namespace corvane::shell
