#pragma once
// Semantic Versioning 2.0.0 versions: strict parsing, the canonical text form
// and the precedence order extended to build metadata that decides whether an
// offered version moves forward.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::update {

struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre;    // pre-release identifiers
    std::vector<std::string> build;  // build metadata identifiers

    bool operator==(const Version&) const = default;
};

// Nothing unless the whole text is one Semantic Versioning 2.0.0 version
// (numbers without leading zeros that fit 64 bits, no "v" prefix).
std::optional<Version> parse_version(std::string_view text);

// major.minor.patch, then "-" and the pre-release identifiers when there are
// any, then "+" and the build identifiers when there are any.
std::string to_string(const Version& v);

// Precedence of Semantic Versioning 2.0.0, and when that is equal, build
// metadata: none ranks below any; identifiers left to right, all-digit ones by
// numeric value (fewer digits first when equal in value) and below any other,
// others by their bytes; a list that is the start of the other ranks lower.
std::strong_ordering compare_versions(const Version& a, const Version& b);

}  // namespace corvane::update
