// Release verification: the fixed order of steps that turns a release answer
// into an accepted offer or one rejection.
#include "sodium_init.hpp"

#include <corvane/update/base64.hpp>
#include <corvane/update/rfc3339.hpp>
#include <corvane/update/verify.hpp>

#include <nlohmann/json.hpp>

#include <limits>

namespace corvane::update {

std::string_view rejection_name(Rejection r) {
    switch (r) {
        case Rejection::Malformed: return "malformed";
        case Rejection::UnknownKey: return "unknown_key";
        case Rejection::BadSignature: return "bad_signature";
        case Rejection::Expired: return "expired";
        case Rejection::NotForThisInstallation: return "not_for_this_installation";
        case Rejection::Downgrade: return "downgrade";
    }
    // Reached only for a value outside the named enumerators; the switch has no default case.
    return "malformed";
}

// An entry whose key is not Base64 is left out, so using its name later gives UnknownKey. A
// decodable key of the wrong length is kept and ends as BadSignature in verify_signature.
std::vector<TrustedKey> decode_trusted_keys(std::span<const KeyTableEntry> table) {
    std::vector<TrustedKey> keys;
    for (const auto& entry : table) {
        if (auto bytes = decode_base64(entry.key)) keys.push_back(TrustedKey{std::string(entry.name), std::move(*bytes)});
    }
    return keys;
}

// Checks the message bytes exactly as given, without parsing them. When two keys share a name, the
// first one in the list is used.
Result<void, Rejection> verify_signature(std::span<const TrustedKey> keys, std::string_view key_name,
                                         std::string_view message, std::string_view signature) {
    const TrustedKey* key = nullptr;
    for (const auto& k : keys) {
        if (k.name == key_name) {
            key = &k;
            break;
        }
    }
    if (!key) return fail(Rejection::UnknownKey);
    const auto sig = decode_base64(signature);
    // The libsodium call takes bare pointers and reads fixed lengths from the signature and the
    // key, so both sizes must be checked first. A failed library start is also reported as
    // BadSignature.
    if (!sig || sig->size() != crypto_sign_BYTES || key->key.size() != crypto_sign_PUBLICKEYBYTES ||
        !detail::sodium_ready()) {
        return fail(Rejection::BadSignature);
    }
    if (crypto_sign_verify_detached(sig->data(), reinterpret_cast<const unsigned char*>(message.data()),
                                    message.size(), key->key.data()) != 0) {
        return fail(Rejection::BadSignature);
    }
    return {};
}

// `now` is in Unix seconds. Unreadable times are Malformed, while a time outside the window,
// including an issue time too far ahead, is Expired.
Result<void, Rejection> check_validity_window(const Envelope& envelope, std::int64_t now) {
    const auto issued = parse_rfc3339(envelope.issued_at);
    if (!issued) return fail(Rejection::Malformed);
    const auto expires = parse_rfc3339(envelope.expires_at);
    if (!expires) return fail(Rejection::Malformed);
    // Saturating: a clock near the end of time must not wrap around.
    constexpr std::int64_t leeway = 5 * 60;
    // The leeway tolerates a local clock that runs behind: with `now` at 1000, an issue time of
    // 1300 passes and 1301 is refused.
    const std::int64_t latest_issue = now > std::numeric_limits<std::int64_t>::max() - leeway ? std::numeric_limits<std::int64_t>::max() : now + leeway;
    if (*issued > Instant{latest_issue, 0}) return fail(Rejection::Expired);
    // Expiry gets no leeway, but an offer that expires exactly at `now` still passes.
    if (*expires < Instant{now, 0}) return fail(Rejection::Expired);
    return {};
}

// The same version is refused even with `rollback` set. Build metadata takes part in the
// comparison, so 1.0.0+2 counts as newer than 1.0.0+1.
bool version_allowed(const Version& current, const Version& offered, bool rollback) {
    const auto order = compare_versions(offered, current);
    if (order > 0) return true;
    if (order == 0) return false;
    return rollback;
}

// The first failing step decides the rejection, so moving a step changes which reason the caller
// sees. Nothing is filled into the offer until the last check has passed.
Result<Verified, Rejection> verify_release(std::span<const TrustedKey> metadata_keys,
                                           std::span<const TrustedKey> envelope_keys,
                                           const nlohmann::json& answer, const Installation& installation,
                                           std::int64_t now) {
    // 1-2: the answer's own members.
    if (!answer.is_object()) return fail(Rejection::Malformed);
    const auto version_member = answer.find("version");
    if (version_member == answer.end() || !version_member->is_string()) return fail(Rejection::Malformed);
    const auto version = parse_version(version_member->get_ref<const std::string&>());
    if (!version) return fail(Rejection::Malformed);
    const auto corvane = answer.find("corvane");
    // Only presence is tested here; read_signatures checks the shape, and its error text is
    // reduced to Malformed.
    if (corvane == answer.end()) return fail(Rejection::Malformed);
    // 3: the signed bundle.
    const auto signatures = read_signatures(*corvane);
    if (!signatures) return fail(Rejection::Malformed);
    const Signatures& sig = *signatures;
    // 4-5: both signatures before either record is read.
    if (auto r = verify_signature(metadata_keys, sig.metadata_key, sig.metadata, sig.metadata_signature); !r) {
        return fail(r.error());
    }
    // The envelope is checked against its own key list, so a key known only for metadata is an
    // UnknownKey here.
    if (auto r = verify_signature(envelope_keys, sig.envelope_key, sig.envelope, sig.envelope_signature); !r) {
        return fail(r.error());
    }
    // 6-7: the signed records.
    auto metadata = read_metadata(sig.metadata);
    if (!metadata) return fail(Rejection::Malformed);
    const auto envelope = read_envelope(sig.envelope);
    if (!envelope) return fail(Rejection::Malformed);
    // 8: freshness.
    if (auto r = check_validity_window(*envelope, now); !r) return fail(r.error());
    // 9-11: made for this installation and this version.
    if (envelope->install_id != installation.install_id || envelope->target != installation.target) {
        return fail(Rejection::NotForThisInstallation);
    }
    // The version in the answer is not itself covered by a signature. Requiring the same text in
    // both signed records ties it to them, and also keeps an envelope from being paired with the
    // metadata of another version.
    std::string canonical = to_string(*version);
    if (envelope->offered_version != canonical || metadata->version != canonical) {
        return fail(Rejection::NotForThisInstallation);
    }
    // 12: forward, or a release that may roll back.
    if (!version_allowed(installation.current, *version, metadata->rollback)) return fail(Rejection::Downgrade);
    // 13: the accepted offer.
    Verified out;
    out.version = std::move(canonical);
    out.channel = envelope->channel;
    out.released_at = std::move(metadata->released_at);
    out.mandatory = metadata->mandatory;
    out.rollback = metadata->rollback;
    // A target without a file entry is no rejection; the offer simply goes out with no size set.
    if (const auto file = metadata->files.find(installation.target); file != metadata->files.end()) {
        out.size = file->second.size;
    }
    out.notes = std::move(metadata->notes);
    return out;
}

}  // namespace corvane::update
