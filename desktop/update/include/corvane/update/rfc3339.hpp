#pragma once
// RFC 3339 date-times ("2024-05-01T12:00:00Z", "2024-05-01T14:00:00.5+02:00").
#include <compare>
#include <cstdint>
#include <optional>
#include <string_view>

namespace corvane::update {

// An instant: Unix seconds and a fraction of a second.
struct Instant {
    std::int64_t seconds = 0;
    std::uint32_t nanos = 0;  // 0 to 999999999

    auto operator<=>(const Instant&) const = default;
};

// Nothing unless the whole text is a date-time of RFC 3339 section 5.6: full
// date, "T", time with optional fraction, and "Z" or a numeric offset ("T" and
// "Z" also in lower case). A leap second (:60) counts as the next second.
std::optional<Instant> parse_rfc3339(std::string_view text);

}  // namespace corvane::update
