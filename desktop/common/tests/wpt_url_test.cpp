// The URL Standard's own test data (web-platform-tests, urltestdata.json):
// every case is parsed with its base and every component compared, as the
// URL constructor test of the web-platform-tests does. Strings in the data
// that hold lone surrogates are read with each one as U+FFFD, which is what
// the constructor's USVString argument makes of them.
#include "corvane/url.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef CORVANE_WPT_URL_DATA
#error "CORVANE_WPT_URL_DATA names urltestdata.json"
#endif

namespace {

// Gives 0 to 15, or -1 for a character that is no hex digit, which escape_at turns into its own
// -1.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code unit of a "\uXXXX" escape at i, or -1.
long escape_at(const std::string& text, std::size_t i) {
    // The length test comes first, so an i past the end of the text gives -1 and nothing is
    // indexed; replace_lone_surrogates relies on this when it looks six characters ahead.
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
    long value = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
        int d = hex_digit(text[k]);
        if (d < 0) return -1;
        // For "D83D" the value goes 13, 216, 3459, 55357, which is 0xD83D.
        value = value * 16 + d;
    }
    return value;
}

// The JSON text with every unpaired surrogate escape replaced by \uFFFD.
std::string replace_lone_surrogates(const std::string& text) {
    // Works on the raw text because the JSON parser throws on an unpaired surrogate escape. Each
    // replacement is as long as what it replaces, so the reserved size is enough.
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        long unit = escape_at(text, i);
        if (unit < 0xD800 || unit > 0xDFFF) {
            out += text[i];
            out += text[i + 1];  // an escape pair such as \\ or \" stays whole
            ++i;
            continue;
        }
        long next = escape_at(text, i + 6);
        if (unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
            out.append(text, i, 12);
            i += 11;
        } else {
            out += "\\uFFFD";
            i += 5;
        }
    }
    return out;
}

// A case adds at most one entry to failures, however many components differ, so total minus the
// number of entries is the number passed.
struct Outcome {
    int total = 0;
    std::vector<std::string> failures;  // "input <..> base <..>: reason"
};

Outcome run_all(const nlohmann::json& cases) {
    Outcome outcome;
    for (const auto& c : cases) {
        if (!c.is_object()) continue;  // comments
        ++outcome.total;
        std::string input = c.at("input").get<std::string>();
        // A missing base and a null one are treated alike: the input is parsed without a base.
        bool has_base = c.contains("base") && !c.at("base").is_null();
        std::string base = has_base ? c.at("base").get<std::string>() : std::string();
        std::string label = "input <" + input + ">" + (has_base ? " base <" + base + ">" : std::string());
        auto parsed = has_base ? corvane::url::parse(input, std::string_view(base)) : corvane::url::parse(input);
        if (c.value("failure", false)) {
            if (parsed) outcome.failures.push_back(label + ": parsed as <" + parsed->href() + ">, expected a failure");
            continue;
        }
        if (!parsed) {
            outcome.failures.push_back(label + ": refused (" + std::string(corvane::url::describe(parsed.error())) +
                                       "), expected <" + c.at("href").get<std::string>() + ">");
            continue;
        }
        const corvane::url::Url& u = *parsed;
        const std::pair<const char*, std::string> got[] = {
            {"href", u.href()},         {"protocol", u.protocol()}, {"username", u.username()},
            {"password", u.password()}, {"host", u.host()},         {"hostname", u.hostname()},
            {"port", u.port()},         {"pathname", u.pathname()}, {"search", u.search()},
            {"hash", u.hash()},         {"origin", u.origin()},
        };
        std::string wrong;
        for (const auto& [name, value] : got) {
            // A component that the case does not list is left unchecked.
            if (!c.contains(name)) continue;
            std::string expected = c.at(name).get<std::string>();
            if (value != expected) wrong += std::string(" ") + name + " <" + value + "> expected <" + expected + ">";
        }
        if (!wrong.empty()) outcome.failures.push_back(label + ":" + wrong);
    }
    return outcome;
}

TEST(WptUrlTestData, EveryCase) {
    std::ifstream in(CORVANE_WPT_URL_DATA, std::ios::binary);
    ASSERT_TRUE(in) << "cannot read " << CORVANE_WPT_URL_DATA;
    std::stringstream text;
    text << in.rdbuf();
    nlohmann::json cases = nlohmann::json::parse(replace_lone_surrogates(text.str()));
    ASSERT_TRUE(cases.is_array());

    Outcome outcome = run_all(cases);
    int passed = outcome.total - static_cast<int>(outcome.failures.size());
    std::printf("URL test data: %d of %d cases pass (%.2f%%)\n", passed, outcome.total,
                outcome.total ? 100.0 * passed / outcome.total : 0.0);
    RecordProperty("cases", outcome.total);
    RecordProperty("passed", passed);
    // Keeps an empty or cut-down data file from passing for want of failures. The counts are
    // printed and recorded before this, so they appear even when it stops the test.
    ASSERT_GT(outcome.total, 800);
    // ADD_FAILURE does not end the test, so every failing case is reported in one run.
    for (const auto& failure : outcome.failures) ADD_FAILURE() << failure;
}

}  // namespace
