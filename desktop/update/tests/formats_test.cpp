/*
 * Feeds tables of texts to the Base64 decoder and the RFC 3339 parser and compares the results
 * with fixed values. Both report a refused text as an empty optional; the Base64 table mixes
 * accepted and refused texts, while date-times have one table for each. The encoder is checked
 * mainly by decoding its output again, so that test leans on the decoder being right. The tests
 * share no state and can run in any order.
 */
#include <corvane/update/base64.hpp>
#include <corvane/update/rfc3339.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corvane::update {
namespace {

// Copies the bytes into a string so that they compare with literals. An empty optional stays
// empty, which keeps a refused text apart from "" decoding to zero bytes.
std::optional<std::string> decoded(std::string_view text) {
    auto bytes = decode_base64(text);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

TEST(Base64, DecodesStrictStandardBase64) {
    struct Case {
        const char* text;
        std::optional<std::string> bytes;
    };
    // Four characters carry 24 bits, so "+/+/" (62, 63, 62, 63) gives fb ff bf. In "Zh==" the "h"
    // is 33, binary 100001: two bits finish the "f" and the last four, 0001, are left over and not
    // zero, so it is refused where "Zg==" passes.
    const Case cases[] = {
        {"", ""},
        {"Zg==", "f"},
        {"Zm8=", "fo"},
        {"Zm9v", "foo"},
        {"Zm9vYg==", "foob"},
        {"+/+/", "\xfb\xff\xbf"},
        {"AAAA", std::string(3, '\0')},
        // Closing "=" characters are required.
        {"Zg", std::nullopt},
        {"Zg=", std::nullopt},
        {"Zm8", std::nullopt},
        // Bits left over in the last character must be zero.
        {"Zh==", std::nullopt},
        {"Zm9=", std::nullopt},
        // No white space, other alphabets or misplaced padding.
        {"Zg==\n", std::nullopt},
        {" Zg==", std::nullopt},
        {"Zm9v\r\n", std::nullopt},
        {"Zm 9v", std::nullopt},
        {"Zm-v", std::nullopt},
        {"Zm_v", std::nullopt},
        {"Zg==Zg==", std::nullopt},
        {"Zg=A", std::nullopt},
        {"Z===", std::nullopt},
        {"====", std::nullopt},
        {"Zm9v=", std::nullopt},
        {"Zg===", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decoded(c.text), c.bytes) << '"' << c.text << '"';
    }
    // The explicit length 5 keeps the zero byte in the view. Passed as a plain C string the text
    // would end at "Zm9v" and decode to "foo".
    EXPECT_EQ(decode_base64(std::string_view("Zm9v\0", 5)), std::nullopt);
}

TEST(Base64, EncodingRoundTrips) {
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    // The lengths are 0, 37, 74 and so on up to 222. As 37 leaves remainder 1 when divided by 3,
    // they go through all three padding forms in turn.
    for (std::size_t len = 0; len <= all.size(); len += 37) {
        const std::string bytes = all.substr(0, len);
        const std::string text = encode_base64(bytes);
        EXPECT_EQ(text.size() % 4, 0u);
        EXPECT_EQ(decoded(text), bytes);
    }
    EXPECT_EQ(encode_base64(std::string_view("fo")), "Zm8=");
}

constexpr std::int64_t may_first_noon = 1714564800;  // 2024-05-01T12:00:00Z

TEST(Rfc3339, ParsesDateTimesWithOffsets) {
    struct Case {
        const char* text;
        Instant instant;
    };
    // The offset is subtracted to get UTC: 14:30 at +02:30 and 07:00 at -05:00 are both 12:00Z,
    // and 11:59 on May 2 at +23:59 falls back to noon on May 1. An instant holds whole seconds
    // since 1970, negative before it, and nanoseconds; a tenth fraction digit is accepted but adds
    // nothing.
    const Case cases[] = {
        {"2024-05-01T12:00:00Z", {may_first_noon, 0}},
        {"2024-05-01t12:00:00z", {may_first_noon, 0}},
        {"2024-05-01T14:30:00+02:30", {may_first_noon, 0}},
        {"2024-05-01T07:00:00-05:00", {may_first_noon, 0}},
        {"2024-05-01T12:00:00-00:00", {may_first_noon, 0}},
        {"2024-05-02T11:59:00+23:59", {may_first_noon, 0}},
        {"2024-05-01T12:00:00.5Z", {may_first_noon, 500000000}},
        {"2024-05-01T12:00:00.123456789Z", {may_first_noon, 123456789}},
        {"2024-05-01T12:00:00.1234567891Z", {may_first_noon, 123456789}},
        {"2024-05-01T12:00:00.000Z", {may_first_noon, 0}},
        {"1970-01-01T00:00:00Z", {0, 0}},
        {"1969-12-31T23:59:59Z", {-1, 0}},
        {"0000-01-01T00:00:00Z", {-62167219200, 0}},
        {"9999-12-31T23:59:59Z", {253402300799, 0}},
        {"2024-02-29T00:00:00Z", {1709164800, 0}},
        {"2000-02-29T00:00:00Z", {951782400, 0}},
        // A leap second counts as the next second, at the end of a UTC day only.
        {"2016-12-31T23:59:60Z", {1483228800, 0}},
        {"2016-12-31T18:59:60-05:00", {1483228800, 0}},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_rfc3339(c.text);
        // Stops the test here on a refused text, because the next line dereferences the optional.
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(*parsed, c.instant) << c.text;
    }
}

TEST(Rfc3339, RefusesAnythingElse) {
    // Several rows sit next to an accepted form: 1900 is no leap year although 2000 is, and second
    // 60 is refused at noon but accepted at 23:59 UTC on the last day of 2016.
    const char* cases[] = {
        "",
        "2024-05-01",                    // a date without a time
        "2024-05-01T12:00:00",           // no offset
        "2024-05-01 12:00:00Z",          // a space in place of "T"
        "2024-05-01T12:00Z",             // no seconds
        "2024-5-01T12:00:00Z",
        "2024-05-1T12:00:00Z",
        "24-05-01T12:00:00Z",
        "+2024-05-01T12:00:00Z",
        "2024-05-01T2:00:00Z",
        "2024-00-01T12:00:00Z",
        "2024-13-01T12:00:00Z",
        "2024-04-31T12:00:00Z",
        "2023-02-29T12:00:00Z",
        "1900-02-29T12:00:00Z",
        "2024-05-00T12:00:00Z",
        "2024-05-01T24:00:00Z",
        "2024-05-01T12:60:00Z",
        "2024-05-01T12:00:61Z",
        "2024-05-01T12:00:60Z",          // leap second not at the end of the UTC day
        "2024-05-01T12:00:00.Z",
        "2024-05-01T12:00:00,5Z",
        "2024-05-01T12:00:00+0200",
        "2024-05-01T12:00:00+02",
        "2024-05-01T12:00:00+2:00",
        "2024-05-01T12:00:00+24:00",
        "2024-05-01T12:00:00+02:60",
        "2024-05-01T12:00:00+02:0",
        "2024-05-01T12:00:00ZZ",
        "2024-05-01T12:00:00Z ",
        " 2024-05-01T12:00:00Z",
        "2024-05-01T12:00:00UTC",
        "2024-05-01T12:00:00GMT+2",
        "2024-05-01T12:00:00\xef\xbc\xba",  // full-width Z
        "2024-05-01T12:00:00Z\n",
        "2024_05-01T12:00:00Z",
        "2024-05-01X12:00:00Z",
        "1714564800",
    };
    for (const char* text : cases) {
        EXPECT_FALSE(parse_rfc3339(text).has_value()) << '"' << text << '"';
    }
}

}  // namespace
}  // namespace corvane::update
