/*
 * Checks release verification by building a correctly signed answer, changing parts of it, and
 * comparing the outcome with the expected rejection. An Offer holds the unsigned records; it dumps
 * and signs them, applies any change meant to come after signing, and passes the answer to
 * verify_release with a fixed clock, install id and target. Cases that break two steps at once pin
 * down which step is checked first. The remaining tests call the signature check, the validity
 * window, the key decoding and the rejection names directly, and compare the compiled key tables
 * with the configured key files.
 */
#include "test_support.hpp"

#include <corvane/update/build_keys.hpp>
#include <corvane/update/verify.hpp>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace corvane::update {
namespace {

using nlohmann::json;
using testing::Signer;

// The clock is fixed, so results do not depend on the day the tests run, and the dates in the
// cases are chosen around it. Offsets count: 14:06:00+02:00 is 12:06:00Z, six minutes ahead, while
// 07:04:00-05:00 is 12:04:00Z, four minutes ahead.
constexpr std::int64_t now = 1714564800;  // 2024-05-01T12:00:00Z
// The letter case matters: install_id_in_upper_case sends the same digits in capitals and expects
// a rejection.
constexpr std::string_view install_id = "6f1c2b4e-9d3a-4c5b-8e7f-102132435465";
constexpr std::string_view target = "windows-x86_64";

// The seed file is read on first use and the map is kept for the rest of the run, so references
// and pointers to its signers stay valid. An Offer stores such pointers.
const std::map<std::string, Signer>& metadata_signers() {
    static const auto signers = testing::test_signers("metadata-seeds.txt");
    return signers;
}
const std::map<std::string, Signer>& envelope_signers() {
    static const auto signers = testing::test_signers("envelope-seeds.txt");
    return signers;
}
const Signer& release_1() { return metadata_signers().at("release-1"); }
const Signer& release_2() { return metadata_signers().at("release-2"); }
const Signer& server_1() { return envelope_signers().at("server-1"); }

// Release and server keys go into separate lists, so a key of one role is unknown in the other
// even when its signature is good.
std::vector<TrustedKey> metadata_keys() { return {release_1().trusted(), release_2().trusted()}; }
std::vector<TrustedKey> envelope_keys() { return {server_1().trusted()}; }

// A release answer before signing; every case changes a part of it.
struct Offer {
    // Older than the offered 1.6.0, so the unchanged offer is a step forward and needs no rollback
    // flag.
    std::string current = "1.5.0";
    // A json value rather than a string, so that a case can also put a number here.
    json answer_version = "1.6.0";
    // The sizes differ by target, 123456 against 1, so a size taken from the wrong entry would
    // show. Only rollback is false in here, which tampered_metadata relies on.
    json metadata = {
        {"version", "1.6.0"},
        {"rollback", false},
        {"mandatory", true},
        {"released_at", "2024-04-30"},
        {"notes", {{"en", {{"new", {"Faster start"}}}}, {"de", json::object()}}},
        {"files", {{"windows-x86_64", {{"size", 123456}}}, {"linux-x86_64", {{"size", 1}}}}},
    };
    // Issued one hour before the fixed clock and valid for 24 hours after it, so neither edge of
    // the window is near unless a case moves it.
    json envelope = {
        {"install_id", install_id},
        {"target", target},
        {"offered_version", "1.6.0"},
        {"channel", "stable"},
        {"issued_at", "2024-05-01T11:00:00Z"},
        {"expires_at", "2024-05-02T12:00:00Z"},
    };
    // Texts that replace the dumped records (for texts that are not JSON).
    std::optional<std::string> metadata_text, envelope_text;
    // The name and the signer are set apart from each other. Naming release-1 but signing with
    // release-2 gives BadSignature, while a name outside the list gives UnknownKey whoever signed.
    std::string metadata_key = "release-1", envelope_key = "server-1";
    const Signer* metadata_signer = &release_1();
    const Signer* envelope_signer = &server_1();
    // Changes of the finished answer (after signing).
    std::function<void(json&)> after;

    json answer() const {
        // One text is both signed and placed in the answer, so the signature covers exactly the
        // bytes that the verifier gets. Replacement texts are signed too, which lets an unreadable
        // record pass the signature step and fail at parsing.
        const std::string m = metadata_text.value_or(metadata.dump());
        const std::string e = envelope_text.value_or(envelope.dump());
        json a = {
            {"version", answer_version},
            {"url", "https://updates.example/corvane-1.6.0-setup.exe"},
            {"signature", "ignored by the verification"},
            {"corvane",
             {
                 {"metadata", m},
                 {"metadata_signature", metadata_signer->sign(m)},
                 {"metadata_key", metadata_key},
                 {"envelope", e},
                 {"envelope_signature", envelope_signer->sign(e)},
                 {"envelope_key", envelope_key},
             }},
        };
        // Signatures are already in place here, so a change to a record leaves its signature
        // covering the old text.
        if (after) after(a);
        return a;
    }

    Result<Verified, Rejection> verify() const {
        // The parsed version is dereferenced directly, so a case must set current to something
        // that parse_version accepts, such as 1.5.0-beta.2.
        const Installation installation{*parse_version(current), std::string(install_id), std::string(target)};
        return verify_release(metadata_keys(), envelope_keys(), answer(), installation, now);
    }
};

using Change = std::function<void(Offer&)>;

struct RejectionCase {
    // Also used as the GoogleTest parameter name, so it must be unique in the list and made of
    // letters, digits and underscores only.
    const char* name;
    Change change;
    std::optional<Rejection> rejection;  // nothing: accepted
};

// GoogleTest finds this overload by argument-dependent lookup; without it, a failure would show
// the raw bytes of the struct.
void PrintTo(const RejectionCase& c, std::ostream* os) { *os << c.name; }

// The cases follow the steps of the verification; where two problems meet,
// the earlier step decides.
std::vector<RejectionCase> rejection_cases() {
    using R = Rejection;
    // A case's outer function edits the Offer before signing. An inner one stored in after runs
    // later, inside answer(), and sees only the finished JSON; it captures nothing from the Offer.
    return {
        {"valid", [](Offer&) {}, std::nullopt},
        // 1. The answer's version.
        {"answer_not_an_object", [](Offer& o) { o.after = [](json& a) { a = json::array({a}); }; }, R::Malformed},
        {"version_missing", [](Offer& o) { o.after = [](json& a) { a.erase("version"); }; }, R::Malformed},
        {"version_a_number", [](Offer& o) { o.answer_version = 1.6; }, R::Malformed},
        {"version_two_parts", [](Offer& o) { o.answer_version = "1.2"; }, R::Malformed},
        {"version_with_leading_v", [](Offer& o) { o.answer_version = "v1.6.0"; }, R::Malformed},
        {"bad_version_before_bad_signature",
         [](Offer& o) {
             // The release-2 signature under the name release-1 would give BadSignature, so
             // Malformed shows that the version is checked first.
             o.answer_version = "1.2";
             o.metadata_signer = &release_2();
         },
         R::Malformed},
        // 2-3. The signed bundle.
        {"corvane_missing", [](Offer& o) { o.after = [](json& a) { a.erase("corvane"); }; }, R::Malformed},
        {"corvane_a_text", [](Offer& o) { o.after = [](json& a) { a["corvane"] = "signed"; }; }, R::Malformed},
        {"signature_member_missing",
         [](Offer& o) { o.after = [](json& a) { a["corvane"].erase("envelope_key"); }; }, R::Malformed},
        {"signature_member_not_a_text",
         [](Offer& o) { o.after = [](json& a) { a["corvane"]["metadata_signature"] = json::array(); }; },
         R::Malformed},
        {"seventh_member_ignored",
         [](Offer& o) { o.after = [](json& a) { a["corvane"]["comment"] = 7; }; }, std::nullopt},
        // 4. The metadata signature, before the metadata is read.
        {"unknown_metadata_key_before_unreadable_record",
         [](Offer& o) {
             // The text is unreadable as well, and the unknown name must win: nothing of the
             // metadata is parsed before its key is found.
             o.metadata_key = "release-3";
             o.metadata_text = "not json";
         },
         R::UnknownKey},
        {"metadata_key_names_are_exact", [](Offer& o) { o.metadata_key = "Release-1"; }, R::UnknownKey},
        {"envelope_key_for_metadata",
         [](Offer& o) {
             // The signature really is made by server-1, so the rejection comes from the name
             // missing among the metadata keys.
             o.metadata_key = "server-1";
             o.metadata_signer = &server_1();
         },
         R::UnknownKey},
        {"second_release_key",
         [](Offer& o) {
             // Name and signer change together, so this shows that the second key of the list
             // works as well as the first.
             o.metadata_key = "release-2";
             o.metadata_signer = &release_2();
         },
         std::nullopt},
        {"metadata_signed_by_other_key", [](Offer& o) { o.metadata_signer = &release_2(); }, R::BadSignature},
        {"tampered_metadata",
         [](Offer& o) {
             o.after = [](json& a) {
                 std::string m = a["corvane"]["metadata"];
                 // The text "true " has the same five characters as "false" and leaves the JSON
                 // readable, with rollback now allowed. The signature is the only thing that gives
                 // the change away.
                 m.replace(m.find("false"), 5, "true ");
                 a["corvane"]["metadata"] = m;
             };
         },
         R::BadSignature},
        {"metadata_signature_without_closing_equals",
         [](Offer& o) {
             o.after = [](json& a) {
                 // The 64 signature bytes encode to 88 characters ending in two equals signs. The
                 // loop strips both and leaves 86, which must not decode as if the padding were
                 // there.
                 std::string s = a["corvane"]["metadata_signature"];
                 while (!s.empty() && s.back() == '=') s.pop_back();
                 a["corvane"]["metadata_signature"] = s;
             };
         },
         R::BadSignature},
        {"metadata_signature_with_trailing_line_break",
         [](Offer& o) {
             // The base64 characters are untouched; the added line break alone must be enough for
             // a rejection.
             o.after = [](json& a) { a["corvane"]["metadata_signature"] = a["corvane"]["metadata_signature"].get<std::string>() + "\n"; };
         },
         R::BadSignature},
        {"metadata_signature_32_bytes",
         [](Offer& o) {
             // 43 letters and one equals sign are well-formed base64 for 32 bytes, half the length
             // of a signature. The length has to be what fails.
             o.after = [](json& a) { a["corvane"]["metadata_signature"] = std::string(43, 'A') + "="; };
         },
         R::BadSignature},
        {"bad_metadata_signature_before_unknown_envelope_key",
         [](Offer& o) {
             // Two faults meet: the metadata signature is by the wrong key and the envelope key is
             // unknown. BadSignature shows that the metadata is settled before the envelope key is
             // looked up.
             o.metadata_signer = &release_2();
             o.envelope_key = "server-2";
         },
         R::BadSignature},
        // 5. The envelope signature.
        {"unknown_envelope_key", [](Offer& o) { o.envelope_key = "server-2"; }, R::UnknownKey},
        {"release_key_for_envelope",
         [](Offer& o) {
             // The mirror of envelope_key_for_metadata: a good release signature, but the name is
             // not among the envelope keys.
             o.envelope_key = "release-1";
             o.envelope_signer = &release_1();
         },
         R::UnknownKey},
        {"envelope_signed_by_release_key", [](Offer& o) { o.envelope_signer = &release_1(); }, R::BadSignature},
        {"tampered_envelope",
         [](Offer& o) {
             o.after = [](json& a) {
                 std::string e = a["corvane"]["envelope"];
                 // The replacement keeps the length and the JSON syntax, so only the signature
                 // check can notice it.
                 e.replace(e.find("stable"), 6, "stabl3");
                 a["corvane"]["envelope"] = e;
             };
         },
         R::BadSignature},
        {"envelope_signature_without_closing_equals",
         [](Offer& o) {
             o.after = [](json& a) {
                 std::string s = a["corvane"]["envelope_signature"];
                 while (!s.empty() && s.back() == '=') s.pop_back();
                 a["corvane"]["envelope_signature"] = s;
             };
         },
         R::BadSignature},
        {"bad_envelope_signature_before_unreadable_metadata",
         [](Offer& o) {
             // The unreadable metadata carries a good signature, so a reader that parsed it at
             // once would report Malformed. BadSignature shows that both signatures are checked
             // before either record is parsed.
             o.metadata_text = "not json";
             o.envelope_signer = &release_1();
         },
         R::BadSignature},
        // 6-7. The signed records.
        {"signed_metadata_not_json", [](Offer& o) { o.metadata_text = "version 1.6.0"; }, R::Malformed},
        {"signed_metadata_without_rollback", [](Offer& o) { o.metadata.erase("rollback"); }, R::Malformed},
        {"signed_metadata_version_twice",
         [](Offer& o) { o.metadata_text = R"({"version": "1.6.0", "version": "1.6.0", "rollback": false})"; },
         R::Malformed},
        {"signed_metadata_then_second_object",
         [](Offer& o) { o.metadata_text = o.metadata.dump() + o.metadata.dump(); }, R::Malformed},
        {"signed_envelope_not_json", [](Offer& o) { o.envelope_text = "for 6f1c2b4e"; }, R::Malformed},
        {"signed_envelope_without_channel", [](Offer& o) { o.envelope.erase("channel"); }, R::Malformed},
        {"unreadable_metadata_before_unreadable_envelope",
         [](Offer& o) {
             o.metadata.erase("rollback");
             // This parses as JSON, but it is an array and not an object with members.
             o.envelope_text = "[]";
         },
         R::Malformed},
        // 8. The validity window.
        {"issued_at_date_only", [](Offer& o) { o.envelope["issued_at"] = "2024-05-01"; }, R::Malformed},
        {"expires_at_without_offset", [](Offer& o) { o.envelope["expires_at"] = "2024-05-02T12:00:00"; },
         R::Malformed},
        {"issued_4_minutes_ahead", [](Offer& o) { o.envelope["issued_at"] = "2024-05-01T12:04:00Z"; }, std::nullopt},
        {"issued_exactly_5_minutes_ahead", [](Offer& o) { o.envelope["issued_at"] = "2024-05-01T12:05:00Z"; },
         std::nullopt},
        {"issued_5_minutes_and_a_fraction_ahead",
         [](Offer& o) { o.envelope["issued_at"] = "2024-05-01T12:05:00.001Z"; }, R::Expired},
        {"issued_6_minutes_ahead", [](Offer& o) { o.envelope["issued_at"] = "2024-05-01T12:06:00Z"; }, R::Expired},
        {"issued_6_minutes_ahead_in_another_offset",
         [](Offer& o) { o.envelope["issued_at"] = "2024-05-01T14:06:00+02:00"; }, R::Expired},
        {"issued_4_minutes_ahead_in_another_offset",
         [](Offer& o) { o.envelope["issued_at"] = "2024-05-01T07:04:00-05:00"; }, std::nullopt},
        {"expires_exactly_now", [](Offer& o) { o.envelope["expires_at"] = "2024-05-01T12:00:00Z"; }, std::nullopt},
        {"expired_one_second_ago", [](Offer& o) { o.envelope["expires_at"] = "2024-05-01T11:59:59Z"; }, R::Expired},
        {"expired_before_other_installation",
         [](Offer& o) {
             // The install id is wrong too, and Expired must win because the window is checked
             // before the installation.
             o.envelope["expires_at"] = "2024-05-01T11:59:59Z";
             o.envelope["install_id"] = "00000000-0000-4000-8000-000000000000";
         },
         R::Expired},
        // 9-11. Made for this installation and this version.
        {"other_install_id",
         [](Offer& o) { o.envelope["install_id"] = "00000000-0000-4000-8000-000000000000"; },
         R::NotForThisInstallation},
        {"install_id_in_upper_case",
         [](Offer& o) { o.envelope["install_id"] = "6F1C2B4E-9D3A-4C5B-8E7F-102132435465"; },
         R::NotForThisInstallation},
        {"other_target", [](Offer& o) { o.envelope["target"] = "windows-aarch64"; }, R::NotForThisInstallation},
        {"envelope_offers_other_version", [](Offer& o) { o.envelope["offered_version"] = "1.6.1"; },
         R::NotForThisInstallation},
        {"metadata_of_other_version",
         [](Offer& o) {
             // Answer and envelope agree on 1.5.0 while the metadata says 1.5.1, so the metadata
             // alone causes the mismatch.
             o.answer_version = "1.5.0";
             o.envelope["offered_version"] = "1.5.0";
             o.metadata["version"] = "1.5.1";
             o.metadata["rollback"] = true;
         },
         R::NotForThisInstallation},
        {"other_version_before_downgrade",
         [](Offer& o) {
             // Version 1.4.0 is also below the installed 1.5.0 and rollback is false, so this
             // would be a Downgrade if the mismatch with 1.4.1 were not found first.
             o.answer_version = "1.4.0";
             o.envelope["offered_version"] = "1.4.0";
             o.metadata["version"] = "1.4.1";
         },
         R::NotForThisInstallation},
        {"build_metadata_is_part_of_the_version",
         [](Offer& o) {
             // The envelope still offers 1.6.0. Semantic versioning gives 1.6.0 and 1.6.0+b1 the
             // same precedence, but here they must count as different versions.
             o.answer_version = "1.6.0+b1";
             o.metadata["version"] = "1.6.0+b1";
         },
         R::NotForThisInstallation},
        // 12. Forward, or a release that may roll back.
        {"downgrade_without_rollback",
         [](Offer& o) {
             // Setting all three versions together lets the matching steps pass, so only the
             // comparison of 1.4.9 with the installed 1.5.0 decides.
             o.answer_version = o.envelope["offered_version"] = o.metadata["version"] = "1.4.9";
         },
         R::Downgrade},
        {"downgrade_with_rollback",
         [](Offer& o) {
             o.answer_version = o.envelope["offered_version"] = o.metadata["version"] = "1.4.9";
             // The signed flag is the one difference from the case before, and it turns the
             // rejection into an acceptance.
             o.metadata["rollback"] = true;
         },
         std::nullopt},
        {"same_version_without_rollback",
         [](Offer& o) { o.answer_version = o.envelope["offered_version"] = o.metadata["version"] = "1.5.0"; },
         R::Downgrade},
        {"same_version_with_rollback",
         [](Offer& o) {
             o.answer_version = o.envelope["offered_version"] = o.metadata["version"] = "1.5.0";
             // The flag permits an older release, not the installed one again, so equal versions
             // stay rejected.
             o.metadata["rollback"] = true;
         },
         R::Downgrade},
        {"release_over_its_pre_release",
         [](Offer& o) {
             // A pre-release sorts below its release, so going from 1.5.0-beta.2 to 1.5.0 is a
             // step forward.
             o.current = "1.5.0-beta.2";
             o.answer_version = o.envelope["offered_version"] = o.metadata["version"] = "1.5.0";
         },
         std::nullopt},
        {"pre_release_below_release",
         [](Offer& o) { o.answer_version = o.envelope["offered_version"] = o.metadata["version"] = "1.5.0-rc.1"; },
         R::Downgrade},
        {"later_build_metadata",
         [](Offer& o) {
             // Semantic versioning ignores build metadata when ordering, but b2 is expected to
             // count as later than b1 here, so no rollback flag is needed.
             o.current = "1.4.0+b1";
             o.answer_version = o.envelope["offered_version"] = o.metadata["version"] = "1.4.0+b2";
         },
         std::nullopt},
        {"same_build_metadata",
         [](Offer& o) {
             o.current = "1.4.0+b2";
             o.answer_version = o.envelope["offered_version"] = o.metadata["version"] = "1.4.0+b2";
             // Both versions are equal including the build part, so the flag does not help, just
             // as with plain 1.5.0.
             o.metadata["rollback"] = true;
         },
         R::Downgrade},
        {"earlier_build_metadata",
         [](Offer& o) {
             // The reverse of later_build_metadata: from b2 to b1 is a step back, and rollback is
             // still false.
             o.current = "1.4.0+b2";
             o.answer_version = o.envelope["offered_version"] = o.metadata["version"] = "1.4.0+b1";
         },
         R::Downgrade},
    };
}

class VerifyRelease : public ::testing::TestWithParam<RejectionCase> {};

TEST_P(VerifyRelease, RejectsAtTheFirstFailingStep) {
    const RejectionCase& c = GetParam();
    // Each case starts from a new valid Offer, so changes cannot carry over into another case.
    Offer offer;
    c.change(offer);
    const auto result = offer.verify();
    if (c.rejection) {
        // The assertion ends the test on an accepted result, before error() is read from it.
        ASSERT_FALSE(result.ok()) << "accepted";
        // Comparing names instead of enumerators makes a failure print readable words.
        EXPECT_EQ(rejection_name(result.error()), rejection_name(*c.rejection));
    } else {
        // The streamed part is evaluated only when the check fails, so error() is not called on an
        // accepted result.
        EXPECT_TRUE(result.ok()) << rejection_name(result.error());
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, VerifyRelease, ::testing::ValuesIn(rejection_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VerifyReleaseAccepts, TheVerifiedRecordComesFromTheSignedRecords) {
    Offer offer;
    const auto result = offer.verify();
    ASSERT_TRUE(result.ok()) << rejection_name(result.error());
    Verified expected;
    expected.version = "1.6.0";
    expected.channel = "stable";
    expected.released_at = "2024-04-30";
    expected.mandatory = true;
    expected.rollback = false;
    // Taken from the windows-x86_64 entry, the target of this installation, and not from the linux
    // one.
    expected.size = 123456;
    // The member "new" fills the first list; the two sections that the record leaves out come back
    // empty.
    expected.notes["en"] = Sections{{"Faster start"}, {}, {}};
    // A language with an empty object stays in the notes with empty sections instead of being
    // dropped.
    expected.notes["de"] = Sections{};
    EXPECT_EQ(*result, expected);
}

TEST(VerifyReleaseAccepts, MinimalMetadataAndNoFileForTheTarget) {
    Offer offer;
    // Leaves out mandatory, released_at and notes, and lists a file for another target only. None
    // of these gaps may cause a rejection.
    offer.metadata = {{"version", "1.6.0"}, {"rollback", false}, {"files", {{"linux-x86_64", {{"size", 1}}}}}};
    offer.envelope["channel"] = "beta";
    const auto result = offer.verify();
    ASSERT_TRUE(result.ok()) << rejection_name(result.error());
    // The values follow the declaration order of Verified, so reordering its fields affects this
    // line. A missing date and a missing size are expected as no value, not as an empty text or 0.
    EXPECT_EQ(*result, (Verified{"1.6.0", "beta", std::nullopt, false, false, std::nullopt, {}}));
}

TEST(VerifyReleaseAccepts, RepeatedAnswerMemberKeepsItsLastValue) {
    // The answer is one generic JSON value read by the update check; in its
    // text a repeated member keeps its last value.
    Offer offer;
    const json answer = offer.answer();
    const std::string corvane = answer["corvane"].dump();
    // The text is joined by hand because a json object cannot hold one member twice. The first
    // corvane lacks the signatures and would be Malformed, so acceptance shows that the second one
    // was used. Inside signed metadata, by contrast, a repeated version is rejected.
    const std::string text = R"({"version": "1.6.0", "corvane": {"metadata": "x"}, "corvane": )" + corvane + "}";
    const Installation installation{*parse_version("1.5.0"), std::string(install_id), std::string(target)};
    const auto result = verify_release(metadata_keys(), envelope_keys(), json::parse(text), installation, now);
    EXPECT_TRUE(result.ok()) << rejection_name(result.error());
}

TEST(RejectionName, InStepOrder) {
    // The literals catch a changed name. The parameterised test would not, because it passes both
    // sides through rejection_name.
    EXPECT_EQ(rejection_name(Rejection::Malformed), "malformed");
    EXPECT_EQ(rejection_name(Rejection::UnknownKey), "unknown_key");
    EXPECT_EQ(rejection_name(Rejection::BadSignature), "bad_signature");
    EXPECT_EQ(rejection_name(Rejection::Expired), "expired");
    EXPECT_EQ(rejection_name(Rejection::NotForThisInstallation), "not_for_this_installation");
    EXPECT_EQ(rejection_name(Rejection::Downgrade), "downgrade");
    // The enumerators are ordered by the step at which each can first occur, so a new one has to
    // be inserted at its place in that order.
    EXPECT_LT(Rejection::Malformed, Rejection::UnknownKey);
    EXPECT_LT(Rejection::UnknownKey, Rejection::BadSignature);
    EXPECT_LT(Rejection::BadSignature, Rejection::Expired);
    EXPECT_LT(Rejection::Expired, Rejection::NotForThisInstallation);
    EXPECT_LT(Rejection::NotForThisInstallation, Rejection::Downgrade);
}

TEST(DecodeTrustedKeys, LeavesOutEntriesThatAreNotBase64) {
    const std::string good = release_1().public_base64();
    const std::string other = release_2().public_base64();
    // A 32-byte key encodes to 44 characters with one equals sign at the end; removing it leaves
    // 43.
    std::string unpadded = good;
    unpadded.pop_back();
    const std::string spaced = " " + other;
    // The unpadded entry shares its name with the good one after it, which shows that a dropped
    // entry does not block a later one of the same name.
    const KeyTableEntry table[] = {
        {"release-1", unpadded},  // left out
        {"release-1", good},
        {"short", "AAAA"},        // decodes; its length is not checked here
        {"spaced", spaced},       // left out
        {"release-2", other},
    };
    const auto keys = decode_trusted_keys(table);
    // Five entries less the two left out, still in table order. The assertion also guards the
    // indexing below.
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0], release_1().trusted());
    EXPECT_EQ(keys[1].name, "short");
    // Four base64 characters of six bits each make 24 bits, so three bytes.
    EXPECT_EQ(keys[1].key.size(), 3u);
    EXPECT_EQ(keys[2], release_2().trusted());
}

TEST(VerifySignature, Table) {
    const std::string message = R"({"version": "1.6.0"})";
    const std::string good = release_1().sign(message);
    // The three-byte key is found by its name, so using it must end in BadSignature and not in
    // UnknownKey.
    std::vector<TrustedKey> keys = {
        TrustedKey{"short", {1, 2, 3}},
        TrustedKey{"release-2", release_1().trusted().key},  // a wrong key under the name...
        release_2().trusted(),                               // ...shadows the right one
        release_1().trusted(),
    };
    struct Case {
        const char* name;
        std::string key_name;
        std::string message;
        std::string signature;
        std::optional<Rejection> rejection;
    };
    // The signatures of 63 and 65 bytes are well-formed base64 on either side of the required 64,
    // so only their length is wrong. The undecodable "!" under an unknown name shows that the name
    // is looked up before the signature is decoded.
    const Case cases[] = {
        {"valid", "release-1", message, good, std::nullopt},
        {"empty_message", "release-1", "", release_1().sign(""), std::nullopt},
        {"unknown_name", "release-3", message, good, Rejection::UnknownKey},
        {"empty_name", "", message, good, Rejection::UnknownKey},
        {"unknown_name_before_undecodable_signature", "release-3", message, "!", Rejection::UnknownKey},
        {"first_entry_of_a_name_counts", "release-2", message, release_2().sign(message), Rejection::BadSignature},
        {"key_not_32_bytes", "short", message, good, Rejection::BadSignature},
        {"other_message", "release-1", message + " ", good, Rejection::BadSignature},
        {"signature_not_base64", "release-1", message, "not base64!", Rejection::BadSignature},
        {"signature_without_padding", "release-1", message, good.substr(0, good.find('=')), Rejection::BadSignature},
        {"signature_with_line_break", "release-1", message, good + "\n", Rejection::BadSignature},
        {"signature_of_63_bytes", "release-1", message, encode_base64(std::string(63, 'x')), Rejection::BadSignature},
        {"signature_of_65_bytes", "release-1", message, encode_base64(std::string(65, 'x')), Rejection::BadSignature},
    };
    for (const auto& c : cases) {
        const auto r = verify_signature(keys, c.key_name, c.message, c.signature);
        if (c.rejection) {
            // This stops the whole table at a wrongly accepted signature, since error() could not
            // be read; the EXPECT checks let later rows run.
            ASSERT_FALSE(r.ok()) << c.name;
            EXPECT_EQ(r.error(), *c.rejection) << c.name;
        } else {
            EXPECT_TRUE(r.ok()) << c.name;
        }
    }
}

TEST(CheckValidityWindow, Table) {
    struct Case {
        const char* issued_at;
        const char* expires_at;
        // Each row carries its own clock, so the last two can use the extremes of the type.
        std::int64_t now;
        std::optional<Rejection> rejection;
    };
    // Issue times get five minutes of allowance and expiry gets none: at 12:00:00, an issue time
    // of 12:05:00 passes and 12:05:01 fails, while an expiry of 11:59:59.999 is over. The second
    // row is issued after it expires and still passes, so each time is compared with the clock and
    // not with the other. In the last row the clock lies far before year 0, so the issue time is
    // what is too far ahead.
    const Case cases[] = {
        {"2024-05-01T11:00:00Z", "2024-05-01T13:00:00Z", now, std::nullopt},
        {"2024-05-01T12:05:00Z", "2024-05-01T12:00:00Z", now, std::nullopt},  // both edges pass
        {"2024-05-01T12:05:01Z", "2024-05-01T13:00:00Z", now, Rejection::Expired},
        {"2024-05-01T11:00:00Z", "2024-05-01T11:59:59.999Z", now, Rejection::Expired},
        {"2024-05-01T11:00:00Z", "2024-05-01T12:00:00.001Z", now, std::nullopt},
        {"2024-05-01", "2024-05-01T13:00:00Z", now, Rejection::Malformed},
        {"2024-05-01T11:00:00Z", "tomorrow", now, Rejection::Malformed},
        {"yesterday", "2024-05-01T11:00:00Z", now, Rejection::Malformed},  // parsing comes first
        // Clocks at the ends of the range do not wrap around.
        {"9999-12-31T23:59:59Z", "9999-12-31T23:59:59Z", INT64_MAX, Rejection::Expired},
        {"0000-01-01T00:00:00Z", "9999-12-31T23:59:59Z", INT64_MIN, Rejection::Expired},
    };
    for (const auto& c : cases) {
        // Only the two times are filled in; the outcome has to follow from them and the given
        // clock.
        Envelope e;
        e.issued_at = c.issued_at;
        e.expires_at = c.expires_at;
        const auto r = check_validity_window(e, c.now);
        if (c.rejection) {
            ASSERT_FALSE(r.ok()) << c.issued_at << " .. " << c.expires_at;
            EXPECT_EQ(r.error(), *c.rejection) << c.issued_at << " .. " << c.expires_at;
        } else {
            EXPECT_TRUE(r.ok()) << c.issued_at << " .. " << c.expires_at;
        }
    }
}

// The compiled key tables are the key files that the build was configured
// with, in file order; with the TEST files they are the keys of the TEST seeds.
std::vector<std::pair<std::string, std::string>> key_file(const char* path) {
    std::istringstream lines(testing::read_text_file(path));
    std::vector<std::pair<std::string, std::string>> out;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name, key;
        // Extraction is tested first, so blank lines and lines with a single word are skipped.
        // Words after the second are ignored, and a repeated name is kept, as the table is
        // compared entry by entry.
        if (!(fields >> name >> key) || name[0] == '#') continue;
        out.emplace_back(name, key);
    }
    return out;
}

TEST(BuildKeys, AreTheConfiguredKeyFiles) {
    const auto check = [](std::span<const KeyTableEntry> table, const char* file) {
        const auto expected = key_file(file);
        // Equal sizes make the indexing below valid. A failure returns from the lambda only, so
        // the second table is still checked.
        ASSERT_EQ(table.size(), expected.size()) << file;
        for (std::size_t i = 0; i < table.size(); ++i) {
            EXPECT_EQ(table[i].name, expected[i].first) << file;
            EXPECT_EQ(table[i].key, expected[i].second) << file;
        }
        // Decoding drops entries that are not base64, so an equal count means that each configured
        // key decodes.
        EXPECT_EQ(decode_trusted_keys(table).size(), table.size()) << file;
    };
    check(build_keys::metadata_keys, CORVANE_METADATA_KEYS_FILE);
    check(build_keys::envelope_keys, CORVANE_ENVELOPE_KEYS_FILE);
    // This key is not a table of names: the bytes of the whole file, line breaks included, are
    // encoded as one base64 text.
    EXPECT_EQ(build_keys::updater_pubkey, encode_base64(testing::read_text_file(CORVANE_UPDATER_PUBKEY_FILE)));
}

TEST(BuildKeys, TestKeysBelongToTheTestSeeds) {
    // A result of 0 means that the path begins with the TEST folder. The paths are compared as
    // plain text, so another spelling of the same folder skips the test.
    if (std::string_view(CORVANE_METADATA_KEYS_FILE).find(CORVANE_UPDATE_TEST_KEYS_DIR) != 0) {
        GTEST_SKIP() << "the build trusts other keys than the TEST keys";
    }
    const auto metadata = decode_trusted_keys(build_keys::metadata_keys);
    // The count must hold before the entries are indexed, and the order must be that of the key
    // file.
    ASSERT_EQ(metadata.size(), 2u);
    EXPECT_EQ(metadata[0], release_1().trusted());
    EXPECT_EQ(metadata[1], release_2().trusted());
    const auto envelope = decode_trusted_keys(build_keys::envelope_keys);
    ASSERT_EQ(envelope.size(), 1u);
    EXPECT_EQ(envelope[0], server_1().trusted());
    // 152 base64 characters stand for a file of 112 to 114 bytes, depending on the padding.
    EXPECT_EQ(build_keys::updater_pubkey.size(), 152u);
}

}  // namespace
}  // namespace corvane::update
