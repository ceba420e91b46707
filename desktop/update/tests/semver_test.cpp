/*
 * Checks parsing, ordering and the update rule for version numbers, each building on the one
 * before. Accepted texts are parsed and written back, and the ordering test compares every pair
 * from one ascending list. The last test applies that order to an installed and an offered
 * version. Build metadata takes part in the order here, although Semantic Versioning itself
 * ignores it for precedence.
 */
#include <corvane/update/semver.hpp>
#include <corvane/update/verify.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::update {
namespace {

// For texts that must be valid. A bad text is recorded as a failure and replaced by a default
// version, so the caller can go on without handling an optional.
Version v(std::string_view text) {
    auto parsed = parse_version(text);
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(Version{});
}

TEST(ParseVersion, AcceptsSemanticVersionsAndKeepsTheirCanonicalText) {
    struct Case {
        const char* text;
        Version parsed;
    };
    // The lists hold the pre-release and then the build identifiers, split at dots and kept as
    // text. This keeps "001" apart from "1" and lets the exact text be written back. "0A" may
    // start with a zero because it is not purely numeric.
    const Case cases[] = {
        {"0.0.0", {0, 0, 0, {}, {}}},
        {"1.2.3", {1, 2, 3, {}, {}}},
        {"10.20.30", {10, 20, 30, {}, {}}},
        {"1.0.0-alpha", {1, 0, 0, {"alpha"}, {}}},
        {"1.0.0-alpha.1", {1, 0, 0, {"alpha", "1"}, {}}},
        {"1.0.0-0.3.7", {1, 0, 0, {"0", "3", "7"}, {}}},
        {"1.0.0-x.7.z.92", {1, 0, 0, {"x", "7", "z", "92"}, {}}},
        {"1.0.0-alpha-a.b-c-somethinglong", {1, 0, 0, {"alpha-a", "b-c-somethinglong"}, {}}},
        {"1.0.0-0A.is.legal", {1, 0, 0, {"0A", "is", "legal"}, {}}},
        {"1.0.0--", {1, 0, 0, {"-"}, {}}},
        {"1.0.0+20130313144700", {1, 0, 0, {}, {"20130313144700"}}},
        {"1.0.0-beta+exp.sha.5114f85", {1, 0, 0, {"beta"}, {"exp", "sha", "5114f85"}}},
        {"1.0.0+21AF26D3---117B344092BD", {1, 0, 0, {}, {"21AF26D3---117B344092BD"}}},
        {"1.0.0+001.0", {1, 0, 0, {}, {"001", "0"}}},  // build identifiers may have leading zeros
        {"1.0.0-rc.1+build-1.2", {1, 0, 0, {"rc", "1"}, {"build-1", "2"}}},
        {"18446744073709551615.18446744073709551615.18446744073709551615",
         {UINT64_MAX, UINT64_MAX, UINT64_MAX, {}, {}}},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_version(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(*parsed, c.parsed) << c.text;
        // Writing the parsed version must give the input again, character by character.
        EXPECT_EQ(to_string(*parsed), c.text);
    }
}

TEST(ParseVersion, RefusesEverythingElse) {
    // The last two rows exceed 64 bits: 18446744073709551616 is one more than the largest accepted
    // number. Leading zeros are refused in the three numbers and in numeric pre-release
    // identifiers such as "01".
    const char* cases[] = {
        "",          "1",           "1.2",          "v1.2.3",        "V1.2.3",       "1.2.3.4",
        "01.2.3",    "1.02.3",      "1.2.03",       "-1.2.3",        "+1.2.3",       "1.-2.3",
        "1.2.3-",    "1.2.3+",      "1.2.3-+b",     "1.2.3-01",      "1.2.3-rc.01",  "1.2.3-a..b",
        "1.2.3-a.",  "1.2.3+a..b",  "1.2.3+.a",     "1.2.3+a+b",     "1.2.3-a_b",    "1.2.3-é",
        " 1.2.3",    "1.2.3 ",      "1.2.3\n",      "1. 2.3",        "1.2.3-beta!",  "1..3",
        "a.b.c",     "1.2.x",       "18446744073709551616.0.0",      "0.0.99999999999999999999",
    };
    for (const char* text : cases) {
        EXPECT_FALSE(parse_version(text).has_value()) << '"' << text << '"';
    }
}

// Each version ranks strictly below every later one: Semantic Versioning
// precedence, then build metadata.
TEST(CompareVersions, OrdersByPrecedenceThenBuildMetadata) {
    // New entries must go in at their exact rank, since the loops rely on the list's order. For
    // build metadata, numeric identifiers compare by value and then by fewer digits, so 1 < 01 <
    // 001 < 2. Identifiers are compared from the left: "1.a" stays below "01" because the first
    // one decides. "b10" precedes "b2", as mixed identifiers compare as text.
    const std::vector<std::string> ascending = {
        "0.0.0",
        "0.0.1",
        "0.9.0",
        "0.10.0",
        "1.0.0-0",
        "1.0.0-1",
        "1.0.0-2",
        "1.0.0-10",
        "1.0.0-18446744073709551616",  // numeric identifiers beyond 64 bits still compare by value
        "1.0.0-A",
        "1.0.0-alpha",
        "1.0.0-alpha.1",
        "1.0.0-alpha.1.0",
        "1.0.0-alpha.beta",
        "1.0.0-beta",
        "1.0.0-beta.2",
        "1.0.0-beta.11",
        "1.0.0-rc.1",
        "1.0.0-rc.1+b",
        "1.0.0",
        "1.0.0+0",
        "1.0.0+00",
        "1.0.0+1",
        "1.0.0+1.0",
        "1.0.0+1.a",
        "1.0.0+01",
        "1.0.0+001",
        "1.0.0+2",
        "1.0.0+10",
        "1.0.0+18446744073709551616",
        "1.0.0+B",
        "1.0.0+b",
        "1.0.0+b.1",
        "1.0.0+b1",
        "1.0.0+b10",
        "1.0.0+b2",
        "1.0.1-alpha",
        "1.0.1",
        "1.1.0",
        "2.0.0",
        "10.0.0",
        "18446744073709551615.0.0",
    };
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        const Version a = v(ascending[i]);
        EXPECT_EQ(compare_versions(a, a), std::strong_ordering::equal) << ascending[i];
        // Starting at i + 1 takes each pair once; the two checks below cover both directions, so
        // an order that is not symmetric is caught.
        for (std::size_t j = i + 1; j < ascending.size(); ++j) {
            const Version b = v(ascending[j]);
            EXPECT_EQ(compare_versions(a, b), std::strong_ordering::less) << ascending[i] << " < " << ascending[j];
            EXPECT_EQ(compare_versions(b, a), std::strong_ordering::greater) << ascending[j] << " > " << ascending[i];
        }
    }
}

TEST(VersionAllowed, MovesForwardOrRollsBackOnlyWhenAllowed) {
    struct Case {
        const char* current;
        const char* offered;
        bool rollback;
        bool allowed;
    };
    // A higher version is allowed with or without the rollback flag, a lower one needs it, and an
    // equal one is refused either way. For example 1.4.0+b2 to 1.4.0+b1 is a step down and passes
    // only with rollback.
    const Case cases[] = {
        {"1.5.0", "1.5.1", false, true},
        {"1.5.0", "2.0.0", true, true},
        {"1.5.0", "1.4.9", false, false},
        {"1.5.0", "1.4.9", true, true},
        {"1.5.0", "1.5.0", false, false},
        {"1.5.0", "1.5.0", true, false},
        {"1.5.0-beta.2", "1.5.0", false, true},   // a release ranks above its pre-releases
        {"1.5.0", "1.5.0-rc.1", false, false},   // a pre-release ranks below its release
        {"1.5.0", "1.5.0-rc.1", true, true},
        {"1.5.0-beta.11", "1.5.0-beta.2", false, false},
        {"1.4.0+b1", "1.4.0+b2", false, true},
        {"1.4.0+b2", "1.4.0+b2", false, false},
        {"1.4.0+b2", "1.4.0+b2", true, false},
        {"1.4.0+b2", "1.4.0+b1", false, false},
        {"1.4.0+b2", "1.4.0+b1", true, true},
        {"1.4.0", "1.4.0+b1", false, true},      // no build metadata ranks below any
        {"1.4.0+9", "1.4.0+10", false, true},
        {"1.4.0+1", "1.4.0+01", false, true},    // equal in value: fewer digits first
    };
    for (const auto& c : cases) {
        EXPECT_EQ(version_allowed(v(c.current), v(c.offered), c.rollback), c.allowed)
            << c.current << " -> " << c.offered << (c.rollback ? " with rollback" : "");
    }
}

}  // namespace
}  // namespace corvane::update
