#pragma once
// Verification of a release answer: both Ed25519 signatures with named
// trusted keys, then the signed records, the validity window, the installation
// they were made for and the version order.
#include <corvane/update/records.hpp>
#include <corvane/update/semver.hpp>

#include <corvane/result.hpp>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::update {

// One entry of a compiled key table: a name and the standard Base64 text of a
// 32-byte Ed25519 public key (see corvane/update/build_keys.hpp).
struct KeyTableEntry {
    std::string_view name;
    std::string_view key;
};

struct TrustedKey {
    std::string name;
    std::vector<std::uint8_t> key;

    bool operator==(const TrustedKey&) const = default;
};

// Why an answer was refused, in the order of the verification steps.
enum class Rejection {
    Malformed,
    UnknownKey,
    BadSignature,
    Expired,
    NotForThisInstallation,
    Downgrade,
};

// "malformed", "unknown_key", "bad_signature", "expired",
// "not_for_this_installation", "downgrade".
std::string_view rejection_name(Rejection r);

// The facts that an answer is held against.
struct Installation {
    Version current;         // the running application's version
    std::string install_id;  // from the update state file
    std::string target;      // operating system and architecture, e.g. "windows-x86_64"
};

// Keys from a compiled table, in table order; an entry whose text is not
// strict standard Base64 is left out (its length is not checked here).
std::vector<TrustedKey> decode_trusted_keys(std::span<const KeyTableEntry> table);

// Verifies a release answer (parsed as one generic JSON value) at `now` (Unix
// seconds): the accepted offer, or the rejection of the first failing step.
Result<Verified, Rejection> verify_release(std::span<const TrustedKey> metadata_keys,
                                           std::span<const TrustedKey> envelope_keys,
                                           const nlohmann::json& answer,
                                           const Installation& installation,
                                           std::int64_t now);

// The first key of the list with this exact name must have made the Ed25519
// signature (standard Base64) of the message: UnknownKey or BadSignature.
Result<void, Rejection> verify_signature(std::span<const TrustedKey> keys,
                                         std::string_view key_name,
                                         std::string_view message,
                                         std::string_view signature);

// `issued_at` at most 5 minutes after now and `expires_at` not before now:
// Malformed when a date does not parse, Expired outside the window.
Result<void, Rejection> check_validity_window(const Envelope& envelope, std::int64_t now);

// True when `offered` ranks above `current`; when it ranks below, the
// release's `rollback` flag; false when equal.
bool version_allowed(const Version& current, const Version& offered, bool rollback);

}  // namespace corvane::update
