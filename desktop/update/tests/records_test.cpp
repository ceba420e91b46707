/*
 * Checks how metadata, envelope and signature records are read from JSON and how release notes are
 * picked for a language. Metadata and envelopes are read from text, so their readers can refuse
 * repeated members and trailing text; signatures come from an already parsed value, where a
 * repetition is no longer visible. Most refusals are made by changing one thing in a valid record,
 * so a failure points to that rule. The notes test fills a verified release directly and needs no
 * reader.
 */
#include <corvane/update/records.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace corvane::update {
namespace {

struct MetadataCase {
    const char* name;
    std::string text;
    // Tells whether reading succeeds; the values that come out are checked in the next test.
    bool readable;
};

TEST(ReadMetadata, Table) {
    // Unknown members are skipped, whatever their type, but a repeated known member is refused
    // even when both values agree. Null is accepted for "released_at" and refused for "mandatory"
    // and "notes". The version "1" is readable here although it is no semantic version: this step
    // checks the shape of the record, not the meaning of its texts.
    const MetadataCase cases[] = {
        {"minimal", R"({"version": "1.0.0", "rollback": false})", true},
        {"white_space_around", " \r\n\t{\"version\": \"1.0.0\", \"rollback\": true}\n ", true},
        {"unknown_members", R"({"version": "1", "rollback": false, "x": {"y": [1, 2.5e-3, null]}, "z": "w"})", true},
        {"all_members",
         R"({"version": "1", "rollback": false, "mandatory": true, "released_at": null,
             "notes": {"en": {"new": ["a"], "fixed": [], "security": ["s"]}}, "files": {"t": {"size": 0}}})",
         true},
        {"without_rollback", R"({"version": "1.0.0"})", false},
        {"without_version", R"({"rollback": false})", false},
        {"version_twice", R"({"version": "1.0.0", "version": "1.0.0", "rollback": false})", false},
        {"second_object", R"({"version": "1", "rollback": false}{"version": "1", "rollback": false})", false},
        {"trailing_comma", R"({"version": "1", "rollback": false,})", false},
        {"rollback_as_text", R"({"version": "1", "rollback": "false"})", false},
        {"mandatory_null", R"({"version": "1", "rollback": false, "mandatory": null})", false},
        {"released_at_number", R"({"version": "1", "rollback": false, "released_at": 2024})", false},
        {"notes_null", R"({"version": "1", "rollback": false, "notes": null})", false},
        {"notes_list_with_number", R"({"version": "1", "rollback": false, "notes": {"en": {"new": [1]}}})", false},
        {"sections_member_twice",
         R"({"version": "1", "rollback": false, "notes": {"en": {"fixed": [], "fixed": []}}})", false},
        {"file_without_size", R"({"version": "1", "rollback": false, "files": {"t": {}}})", false},
        {"file_size_negative", R"({"version": "1", "rollback": false, "files": {"t": {"size": -1}}})", false},
        {"file_size_fraction", R"({"version": "1", "rollback": false, "files": {"t": {"size": 1.5}}})", false},
        {"file_size_twice", R"({"version": "1", "rollback": false, "files": {"t": {"size": 1, "size": 1}}})", false},
        {"array_form", R"(["1.0.0", false])", false},
        {"not_json", "version=1.0.0", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_metadata(c.text).ok(), c.readable) << c.name;
    }
}

TEST(ReadMetadata, DefaultsAndLastKeyWins) {
    // The two required members are enough; the checks below pin what each absent member becomes.
    auto minimal = read_metadata(R"({"version": "1.0.0", "rollback": true})");
    ASSERT_TRUE(minimal.ok());
    EXPECT_EQ(minimal->version, "1.0.0");
    EXPECT_TRUE(minimal->rollback);
    EXPECT_FALSE(minimal->mandatory);
    EXPECT_EQ(minimal->released_at, std::nullopt);
    EXPECT_TRUE(minimal->notes.empty());
    EXPECT_TRUE(minimal->files.empty());

    // Language tags and file targets are map keys, not fixed members, so repeating them is allowed
    // and the last value wins. The size is the largest unsigned 64-bit number, which a reader
    // going through a signed or floating-point type would not keep.
    auto full = read_metadata(R"({"version": "2", "rollback": false, "mandatory": true,
        "released_at": "2024-05-01",
        "notes": {"en": {"new": ["first"]}, "de": {}, "en": {"security": ["second"]}},
        "files": {"windows-x86_64": {"size": 10}, "windows-x86_64": {"size": 18446744073709551615, "sha": "x"}}})");
    ASSERT_TRUE(full.ok()) << full.error();
    EXPECT_TRUE(full->mandatory);
    EXPECT_EQ(full->released_at, "2024-05-01");
    // Three entries give two keys, as "en" comes twice.
    ASSERT_EQ(full->notes.size(), 2u);
    // The lists stand in the order new, fixed, security. The second "en" replaces the first as a
    // whole: "first" is gone, not merged with "second".
    EXPECT_EQ(full->notes.at("en"), (Sections{{}, {}, {"second"}}));
    EXPECT_EQ(full->notes.at("de"), Sections{});
    EXPECT_EQ(full->files.at("windows-x86_64").size, UINT64_MAX);
}

TEST(ReadEnvelope, Table) {
    // Holds the members without the braces, so that the lines below can append a member or
    // trailing text to a valid record.
    const std::string all = R"("install_id": "i", "target": "t", "offered_version": "1", "channel": "c",
                               "issued_at": "a", "expires_at": "b")";
    auto ok = read_envelope("{" + all + "}");
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok->install_id, "i");
    EXPECT_EQ(ok->target, "t");
    EXPECT_EQ(ok->offered_version, "1");
    EXPECT_EQ(ok->channel, "c");
    EXPECT_EQ(ok->issued_at, "a");
    EXPECT_EQ(ok->expires_at, "b");
    EXPECT_TRUE(read_envelope("{" + all + R"(, "extra": [])" + "}").ok());
    // "channel" is repeated with another value; the envelope is refused instead of either value
    // being picked.
    EXPECT_FALSE(read_envelope("{" + all + R"(, "channel": "d")" + "}").ok());
    EXPECT_FALSE(read_envelope("{" + all + "} x").ok());
    for (const char* member : {"install_id", "target", "offered_version", "channel", "issued_at", "expires_at"}) {
        // Parsed anew for each member, so that just one member is wrong at a time. The three steps
        // below build on each other: the member is removed, put back as a number, then set to
        // null.
        nlohmann::json j = nlohmann::json::parse("{" + all + "}");
        j.erase(member);
        EXPECT_FALSE(read_envelope(j.dump()).ok()) << "without " << member;
        j[member] = 1;
        EXPECT_FALSE(read_envelope(j.dump()).ok()) << member << " as a number";
        j[member] = nullptr;
        EXPECT_FALSE(read_envelope(j.dump()).ok()) << member << " as null";
    }
}

TEST(ReadSignatures, FromTheParsedAnswer) {
    const std::string six = R"("metadata": "m", "metadata_signature": "ms", "metadata_key": "mk",
                               "envelope": "e", "envelope_signature": "es", "envelope_key": "ek")";
    // Takes a parsed value, not text. The extra member has a type that none of the six may have,
    // and it is still ignored.
    auto s = read_signatures(nlohmann::json::parse("{" + six + R"(, "seventh": 7})"));
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(s->metadata, "m");
    EXPECT_EQ(s->metadata_signature, "ms");
    EXPECT_EQ(s->metadata_key, "mk");
    EXPECT_EQ(s->envelope, "e");
    EXPECT_EQ(s->envelope_signature, "es");
    EXPECT_EQ(s->envelope_key, "ek");
    // The answer is read as one generic value: a repeated member keeps its last value.
    auto twice = read_signatures(nlohmann::json::parse("{" + six + R"(, "metadata": "last"})"));
    ASSERT_TRUE(twice.ok());
    EXPECT_EQ(twice->metadata, "last");
    // An array has no members to look up and must come back as an error.
    EXPECT_FALSE(read_signatures(nlohmann::json::parse(R"([])")).ok());
    for (const char* member :
         {"metadata", "metadata_signature", "metadata_key", "envelope", "envelope_signature", "envelope_key"}) {
        nlohmann::json j = nlohmann::json::parse("{" + six + "}");
        j.erase(member);
        EXPECT_FALSE(read_signatures(j).ok()) << "without " << member;
        // The assignment puts the erased member back, now with a wrong type, while the other five
        // stay valid.
        j[member] = nlohmann::json::object();
        EXPECT_FALSE(read_signatures(j).ok()) << member << " as an object";
    }
}

TEST(NotesForLanguage, Table) {
    // Each record names its own tag in its first list, so a wrong choice shows up in the
    // comparison.
    const Sections en{{"en"}, {}, {}}, de{{"de"}, {}, {}}, ru{{"ru"}, {}, {}}, de_at{{"de-AT"}, {}, {}};
    struct Case {
        const char* name;
        Notes notes;
        const char* language;
        Sections expected;
    };
    // The exact tag comes first, then "en", then the smallest tag, and without notes the result is
    // empty lists. A request for "de" with "de-AT" and "ru" gives "de-AT", but not because the
    // language matches: there is no "en", and "de-AT" sorts before "ru".
    const Case cases[] = {
        {"own_language", {{"de", de}, {"en", en}, {"ru", ru}}, "ru", ru},
        {"missing_language_falls_back_to_en", {{"de", de}, {"en", en}}, "ru", en},
        {"no_en_takes_smallest_tag", {{"ru", ru}, {"de", de}}, "en", de},
        {"no_case_folding", {{"de", de}, {"en", en}}, "DE", en},
        {"region_does_not_match_plain_tag", {{"de", de}, {"en", en}}, "de-AT", en},
        {"plain_tag_does_not_match_region", {{"de-AT", de_at}, {"ru", ru}}, "de", de_at},
        {"no_notes", {}, "en", Sections{}},
    };
    for (const auto& c : cases) {
        // Just the notes are filled in, as the choice depends on nothing else in the release.
        Verified v;
        v.notes = c.notes;
        EXPECT_EQ(notes_for_language(v, c.language), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace corvane::update
