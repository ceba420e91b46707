/*
 * Converts a timestamp text into UTC seconds since 1970 plus nanoseconds. The parser walks the
 * fixed positions of date and time, then the optional fraction and the required offset, and
 * refuses text that is left over. Field ranges are checked before the calendar arithmetic, which
 * relies on them.
 */
#include <corvane/update/rfc3339.hpp>

namespace corvane::update {
namespace {

// Accepts ASCII digits only, so signs and spaces fail. `out` may hold a partial number after a
// failure.
bool fixed_digits(std::string_view s, std::size_t at, std::size_t count, int& out) {
    if (at + count > s.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

bool leap_year(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// `m` must be 1 to 12, since it indexes the table without a check.
int days_in_month(int y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap_year(y) ? 29 : days[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(int y, int m, int d) {
    // January and February count towards the previous year, which puts the leap day at the end of
    // the counted year.
    y -= m <= 2;
    // Division truncates towards zero, so negative years are shifted first: year -1 belongs to era
    // -1, not 0.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day of a year that starts on 1 March: 1 April gives (153 * 1 + 2) / 5 + 1 - 1 = 31.
    const unsigned doy = (153 * static_cast<unsigned>(m > 2 ? m - 3 : m + 9) + 2) / 5 + static_cast<unsigned>(d) - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days. For 1970-01-01, 4 * 146097 + 135080 - 719468 is 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

std::optional<Instant> parse_rfc3339(std::string_view s) {
    int year, month, day, hour, minute, second;
    // full-date "YYYY-MM-DD"
    if (!fixed_digits(s, 0, 4, year) || s.size() < 10 || s[4] != '-' || !fixed_digits(s, 5, 2, month) ||
        s[7] != '-' || !fixed_digits(s, 8, 2, day)) {
        return std::nullopt;
    }
    // The month test must stand before days_in_month, which would otherwise read outside its
    // table.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return std::nullopt;
    // "T" partial-time "HH:MM:SS[.frac]"
    if (s.size() < 19 || (s[10] != 'T' && s[10] != 't') || !fixed_digits(s, 11, 2, hour) || s[13] != ':' ||
        !fixed_digits(s, 14, 2, minute) || s[16] != ':' || !fixed_digits(s, 17, 2, second)) {
        return std::nullopt;
    }
    // Second 60 passes for now; whether it is a real leap second can be judged only once the UTC
    // time is known.
    if (hour > 23 || minute > 59 || second > 60) return std::nullopt;
    std::size_t pos = 19;
    std::uint32_t nanos = 0;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        const std::size_t start = pos;
        // ".5" gives 500000000. After nine digits the scale is 0, so further digits are accepted
        // but cut off without rounding.
        std::uint32_t scale = 100000000;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            nanos += static_cast<std::uint32_t>(s[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == start) return std::nullopt;
    }
    // time-offset "Z" or "+HH:MM" / "-HH:MM"
    if (pos >= s.size()) return std::nullopt;
    int offset_minutes = 0;
    if (s[pos] == 'Z' || s[pos] == 'z') {
        ++pos;
    } else if (s[pos] == '+' || s[pos] == '-') {
        int oh, om;
        if (!fixed_digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' ||
            !fixed_digits(s, pos + 4, 2, om) || oh > 23 || om > 59) {
            return std::nullopt;
        }
        offset_minutes = (oh * 60 + om) * (s[pos] == '-' ? -1 : 1);
        pos += 6;
    } else {
        return std::nullopt;
    }
    if (pos != s.size()) return std::nullopt;

    const std::int64_t local_minutes = days_from_civil(year, month, day) * 1440 + hour * 60 + minute;
    // A positive offset means local time is ahead of UTC, so it is subtracted: 00:30+02:00 is
    // 22:30 UTC on the day before.
    const std::int64_t utc_minutes = local_minutes - offset_minutes;
    // A leap second stands only at the last minute of a UTC day.
    if (second == 60 && ((utc_minutes % 1440) + 1440) % 1440 != 1439) return std::nullopt;
    // Second 60 yields the same instant as second 0 of the next minute.
    return Instant{utc_minutes * 60 + second, nanos};
}

}  // namespace corvane::update
