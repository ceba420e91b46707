#pragma once
// The signed release records of the release answer and the accepted offer
// made from them.
#include <corvane/result.hpp>

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::update {

// Release notes of one language; each list defaults to empty.
struct Sections {
    std::vector<std::string> new_;  // JSON member "new"
    std::vector<std::string> fixed;
    std::vector<std::string> security;

    bool operator==(const Sections&) const = default;
};

// Release notes by language tag, in ascending byte order of the tag.
using Notes = std::map<std::string, Sections>;

// An accepted release offer (made by verify_release); also the `installing`
// member of the update state file.
struct Verified {
    std::string version;
    std::string channel;
    std::optional<std::string> released_at;
    bool mandatory = false;
    bool rollback = false;
    std::optional<std::uint64_t> size;
    Notes notes;

    bool operator==(const Verified&) const = default;
};

// The `corvane` member of the release answer: two signed JSON texts with their
// standard-Base64 Ed25519 signatures and the names of the keys that made them.
struct Signatures {
    std::string metadata;
    std::string metadata_signature;
    std::string metadata_key;
    std::string envelope;
    std::string envelope_signature;
    std::string envelope_key;
};

struct FileInfo {
    std::uint64_t size = 0;
};

// The release-wide record, signed with a release key.
struct Metadata {
    std::string version;
    bool rollback = false;
    bool mandatory = false;
    std::optional<std::string> released_at;
    Notes notes;
    std::map<std::string, FileInfo> files;  // by installation target
};

// The per-installation record, signed with a server key.
struct Envelope {
    std::string install_id;
    std::string target;
    std::string offered_version;
    std::string channel;
    std::string issued_at;
    std::string expires_at;
};

// Reads `Signatures` from the answer's already parsed `corvane` member: an
// object with six string members; other members are ignored.
Result<Signatures, std::string> read_signatures(const nlohmann::json& corvane);

// Read a `Metadata` or `Envelope` record from its signed JSON text, whole: a
// member given twice in a record, a missing required member, a member of the
// wrong type or any text after the object is an error; unknown members are
// skipped; in `notes` and `files` a repeated key keeps its last value.
Result<Metadata, std::string> read_metadata(std::string_view text);
Result<Envelope, std::string> read_envelope(std::string_view text);

// The notes to show for a language: the tag itself (exact bytes), else "en",
// else the smallest tag, else three empty lists.
Sections notes_for_language(const Verified& release, std::string_view language);

}  // namespace corvane::update
