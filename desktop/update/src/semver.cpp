/*
 * Parses, prints and orders semantic versions. parse_version cuts the text into core, pre-release
 * and build parts and checks each strictly; to_string joins them again, so an accepted text comes
 * back unchanged. compare_versions goes through the same parts in order of weight and stops at the
 * first difference. The pre-release and build lists share one identifier comparison.
 */
#include <corvane/update/semver.hpp>

#include <limits>

namespace corvane::update {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool all_digits(std::string_view s) {
    for (const char c : s) {
        if (!is_digit(c)) return false;
    }
    // Empty text does not count as a number.
    return !s.empty();
}

std::optional<std::uint64_t> numeric(std::string_view s) {
    if (!all_digits(s)) return std::nullopt;
    if (s.size() > 1 && s.front() == '0') return std::nullopt;
    std::uint64_t v = 0;
    for (const char c : s) {
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so `v` cannot wrap. With 1844674407370955161 so far, a final 5
        // still fits 64 bits and a final 6 is refused.
        if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

// Dot-separated identifiers; `pre` forbids leading zeros in numeric ones.
std::optional<std::vector<std::string>> identifiers(std::string_view s, bool pre) {
    std::vector<std::string> out;
    while (true) {
        const std::size_t dot = s.find('.');
        const std::string_view id = s.substr(0, dot);
        // Catches an empty part as well as leading, trailing and doubled dots, such as "a..b".
        if (id.empty()) return std::nullopt;
        for (const char c : id) {
            if (!is_ident_char(c)) return std::nullopt;
        }
        // "01" is refused in a pre-release but allowed in build metadata; "0a" passes in both
        // because it is not a number.
        if (pre && all_digits(id) && id.size() > 1 && id.front() == '0') return std::nullopt;
        out.emplace_back(id);
        if (dot == std::string_view::npos) return out;
        s.remove_prefix(dot + 1);
    }
}

std::strong_ordering compare_bytes(std::string_view a, std::string_view b) {
    const int c = a.compare(b);
    return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

// All-digit identifiers by value (texts without leading zeros, so by length
// first), when equal in value fewer digits first; below any other identifier.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
    const bool na = all_digits(a), nb = all_digits(b);
    if (na && nb) {
        // Build identifiers may carry leading zeros, so these are dropped before lengths are
        // compared. One digit is kept, so "00" becomes "0".
        std::string_view va = a, vb = b;
        while (va.size() > 1 && va.front() == '0') va.remove_prefix(1);
        while (vb.size() > 1 && vb.front() == '0') vb.remove_prefix(1);
        // Comparing lengths avoids converting to an integer, so identifiers of any size work: "10"
        // ranks above "9".
        if (va.size() != vb.size()) return va.size() <=> vb.size();
        if (const auto c = compare_bytes(va, vb); c != 0) return c;
        // Keeps "1" and "01" distinct, so that two different build texts do not compare as equal.
        return a.size() <=> b.size();
    }
    if (na) return std::strong_ordering::less;
    if (nb) return std::strong_ordering::greater;
    return compare_bytes(a, b);
}

std::strong_ordering compare_lists(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (const auto c = compare_identifier(a[i], b[i]); c != 0) return c;
    }
    // When one list is the start of the other, the shorter ranks lower: alpha comes before
    // alpha.1.
    return a.size() <=> b.size();
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
    std::string_view core = text;
    std::string_view pre, build;
    bool has_pre = false, has_build = false;
    // The plus is looked for before the dash because build metadata may contain dashes: in
    // "1.0.0+a-b" the dash does not start a pre-release.
    if (const std::size_t plus = core.find('+'); plus != std::string_view::npos) {
        build = core.substr(plus + 1);
        core = core.substr(0, plus);
        has_build = true;
    }
    if (const std::size_t dash = core.find('-'); dash != std::string_view::npos) {
        pre = core.substr(dash + 1);
        core = core.substr(0, dash);
        has_pre = true;
    }
    Version v;
    std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
    for (int i = 0; i < 3; ++i) {
        const std::size_t dot = core.find('.');
        if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
        const auto n = numeric(core.substr(0, dot));
        if (!n) return std::nullopt;
        *parts[i] = *n;
        core = i < 2 ? core.substr(dot + 1) : std::string_view{};
    }
    // The flag tells "1.0.0-" from "1.0.0". In the first, the empty pre-release reaches
    // identifiers() and is refused.
    if (has_pre) {
        auto ids = identifiers(pre, true);
        if (!ids) return std::nullopt;
        v.pre = std::move(*ids);
    }
    if (has_build) {
        auto ids = identifiers(build, false);
        if (!ids) return std::nullopt;
        v.build = std::move(*ids);
    }
    return v;
}

// verify_release compares this text with the signed records byte for byte, so a change in format
// would reject valid releases.
std::string to_string(const Version& v) {
    std::string out = std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
    for (std::size_t i = 0; i < v.pre.size(); ++i) {
        out += i == 0 ? "-" : ".";
        out += v.pre[i];
    }
    for (std::size_t i = 0; i < v.build.size(); ++i) {
        out += i == 0 ? "+" : ".";
        out += v.build[i];
    }
    return out;
}

// Unlike SemVer precedence, build metadata breaks a tie here, and a version without it ranks below
// the same version with it. Equal therefore means the same in every part.
std::strong_ordering compare_versions(const Version& a, const Version& b) {
    if (a.major != b.major) return a.major <=> b.major;
    if (a.minor != b.minor) return a.minor <=> b.minor;
    if (a.patch != b.patch) return a.patch <=> b.patch;
    // A version without a pre-release ranks above one with a pre-release.
    if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    // Two empty pre-release lists compare as equal, which lets final releases go on to the build
    // comparison.
    if (const auto c = compare_lists(a.pre, b.pre); c != 0) return c;
    return compare_lists(a.build, b.build);
}

}  // namespace corvane::update
