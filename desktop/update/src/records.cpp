/*
 * Builds the release records from JSON and picks the release notes for a language. The signature
 * bundle comes from an answer already parsed by nlohmann::json, while metadata and envelope arrive
 * as text and go through the strict parser by way of read_record. Their member loops ignore
 * unknown names, stop at the first bad value and then check that the required members were
 * present. verify_release calls the two text readers after both signatures have passed.
 */
#include "record_json.hpp"

#include <corvane/update/records.hpp>

#include <nlohmann/json.hpp>

namespace corvane::update {
namespace {

using detail::read_bool;
using detail::read_optional_text;
using detail::read_text;
using detail::record_object;

// Returns false in every case, so callers can return its result directly.
bool missing(std::string_view member, std::string_view record, std::string& err) {
    err = std::string("member \"") + std::string(member) + "\" is missing in " + std::string(record);
    return false;
}

// The size is required, and whatever as_u64 refuses fails the whole record. Other members are
// ignored.
bool read_file_info(const json::Value& v, FileInfo& out, std::string& err) {
    if (!record_object(v, "FileInfo", err)) return false;
    bool has_size = false;
    for (const auto& [name, value] : v.members) {
        if (name == "size") {
            const auto size = json::as_u64(value);
            if (!size) {
                err = "member \"size\" must be a non-negative integer that fits 64 bits";
                return false;
            }
            out.size = *size;
            has_size = true;
        }
    }
    // The short circuit matters: the error text is set only when no size was found.
    return has_size || missing("size", "FileInfo", err);
}

bool read_files(const json::Value& v, std::map<std::string, FileInfo>& out, std::string& err) {
    if (!v.is_object()) {
        err = "member \"files\" must be an object";
        return false;
    }
    out.clear();
    for (const auto& [target, value] : v.members) {
        FileInfo info;
        if (!read_file_info(value, info, err)) return false;
        // Targets are not checked for repeats, so the last entry for a target wins.
        out.insert_or_assign(target, info);
    }
    return true;
}

// Only version and rollback are required; the others keep the values of the fresh Metadata that
// read_record passes in. Separate flags are needed because an absent rollback could not be told
// from one that is false.
bool metadata_from(const json::Value& v, Metadata& out, std::string& err) {
    if (!record_object(v, "Metadata", err)) return false;
    bool has_version = false, has_rollback = false;
    for (const auto& [name, value] : v.members) {
        if (name == "version") {
            if (!read_text(value, name, out.version, err)) return false;
            has_version = true;
        } else if (name == "rollback") {
            if (!read_bool(value, name, out.rollback, err)) return false;
            has_rollback = true;
        } else if (name == "mandatory") {
            if (!read_bool(value, name, out.mandatory, err)) return false;
        } else if (name == "released_at") {
            if (!read_optional_text(value, name, out.released_at, err)) return false;
        } else if (name == "notes") {
            if (!detail::read_notes(value, out.notes, err)) return false;
        } else if (name == "files") {
            if (!read_files(value, out.files, err)) return false;
        }
    }
    if (!has_version) return missing("version", "Metadata", err);
    if (!has_rollback) return missing("rollback", "Metadata", err);
    return true;
}

// All six members must be present as strings, though an empty string passes here. The two times
// stay plain text until check_validity_window parses them.
bool envelope_from(const json::Value& v, Envelope& out, std::string& err) {
    if (!record_object(v, "Envelope", err)) return false;
    struct Member {
        std::string_view name;
        std::string* field;
        bool seen = false;
    };
    // The table points into `out`, so a match writes straight to the right field. Its order also
    // decides which missing member is reported when several are absent.
    Member members[] = {{"install_id", &out.install_id},   {"target", &out.target},
                        {"offered_version", &out.offered_version}, {"channel", &out.channel},
                        {"issued_at", &out.issued_at},     {"expires_at", &out.expires_at}};
    for (const auto& [name, value] : v.members) {
        for (auto& m : members) {
            if (name == m.name) {
                if (!read_text(value, name, *m.field, err)) return false;
                m.seen = true;
            }
        }
    }
    for (const auto& m : members) {
        if (!m.seen) return missing(m.name, "Envelope", err);
    }
    return true;
}

}  // namespace

// The metadata and envelope members are strings that contain JSON. They are kept as they stand
// because the signatures cover those exact bytes; parsing and rewriting them first could break
// verification.
Result<Signatures, std::string> read_signatures(const nlohmann::json& corvane) {
    if (!corvane.is_object()) return fail(std::string("Signatures must be an object"));
    Signatures s;
    // The pointers lead into the local `s`, so the table must not outlive this function.
    const std::pair<const char*, std::string*> members[] = {
        {"metadata", &s.metadata},
        {"metadata_signature", &s.metadata_signature},
        {"metadata_key", &s.metadata_key},
        {"envelope", &s.envelope},
        {"envelope_signature", &s.envelope_signature},
        {"envelope_key", &s.envelope_key},
    };
    for (const auto& [name, field] : members) {
        const auto it = corvane.find(name);
        if (it == corvane.end()) return fail(std::string("member \"") + name + "\" is missing in Signatures");
        // The type test has to come before get_ref, which throws when the value is not a string.
        if (!it->is_string()) return fail(std::string("member \"") + name + "\" must be a string");
        *field = it->get_ref<const std::string&>();
    }
    return s;
}

Result<Metadata, std::string> read_metadata(std::string_view text) {
    return detail::read_record<Metadata>(text, metadata_from);
}

Result<Envelope, std::string> read_envelope(std::string_view text) {
    return detail::read_record<Envelope>(text, envelope_from);
}

// Falls back from the exact tag to "en", then to the first entry of the map, then to empty
// sections. There is no partial matching: "de-AT" does not find "de". An entry with empty lists
// still counts as found.
Sections notes_for_language(const Verified& release, std::string_view language) {
    if (const auto it = release.notes.find(std::string(language)); it != release.notes.end()) return it->second;
    if (const auto it = release.notes.find("en"); it != release.notes.end()) return it->second;
    if (!release.notes.empty()) return release.notes.begin()->second;
    return Sections{};
}

}  // namespace corvane::update
