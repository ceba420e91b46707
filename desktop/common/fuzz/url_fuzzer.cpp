// libFuzzer target for the URL parser. Beyond finding crashes it checks that
// a serialisation is a fixed point: parsing href() again gives the same URL,
// with and without a base URL, and that percent-encoding round-trips.
#include "corvane/url.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Aborting is what makes libFuzzer record the input as a failure. The input is printed with an
// explicit length because the fuzzer's bytes have no terminating null.
[[noreturn]] void broken(const char* what, std::string_view input, const std::string& a, const std::string& b) {
    std::fprintf(stderr, "%s\ninput: <%.*s>\nfirst: <%s>\nagain: <%s>\n", what, static_cast<int>(input.size()),
                 input.data(), a.c_str(), b.c_str());
    std::abort();
}

void check_fixed_point(std::string_view input, const corvane::url::Url* base) {
    auto first = corvane::url::parse(input, base);
    // Rejecting an input is a valid outcome; only accepted inputs have something to compare.
    if (!first.ok()) return;
    const std::string href = first->href();
    // No base is passed here: href() starts with a scheme, so it has to parse on its own even when
    // the first parse needed a base.
    auto again = corvane::url::parse(href);
    if (!again.ok()) broken("serialisation does not parse", input, href, std::string(corvane::url::describe(again.error())));
    if (again->href() != href) broken("serialisation is not a fixed point", input, href, again->href());
    // The getters put together give the serialisation back.
    std::string joined = first->protocol();
    if (first->has_host()) {
        joined += "//";
        if (first->includes_credentials()) {
            joined += first->username();
            // An empty password leaves no ":" behind, so "u:@h" is expected to come back as "u@h".
            if (!first->password().empty()) joined += ":" + first->password();
            joined += "@";
        }
        joined += first->host();
    } else if (!first->has_opaque_path() && first->path_segments().size() > 1 && first->path_segments()[0].empty()) {
        // Mirrors the rule in href(): without a host, a path such as "//p" is written "/.//p".
        joined += "/.";
    }
    joined += first->pathname();
    // Uses query() and not search(), because search() returns nothing for an empty query while
    // href() keeps the bare "?".
    if (first->query()) joined += "?" + *first->query();
    if (first->fragment()) joined += "#" + *first->fragment();
    if (joined != href) broken("getters disagree with href", input, href, joined);
    (void)first->origin();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    check_fixed_point(input, nullptr);

    // The bases are parsed on the first call and reused. Between them they cover an authority with
    // credentials and a port, a drive letter, and an opaque path, against which only "#..."
    // resolves as a relative input.
    static const auto http_base = corvane::url::parse("https://user:pw@example.com:8443/a/b/c?q#f");
    static const auto file_base = corvane::url::parse("file:///C:/dir/file");
    static const auto opaque_base = corvane::url::parse("mailto:someone@example.com");
    check_fixed_point(input, &*http_base);
    check_fixed_point(input, &*file_base);
    check_fixed_point(input, &*opaque_base);

    // The component set contains "%" itself, so a literal "%41" becomes "%2541" and decodes back
    // to the same text.
    const auto encoded = corvane::url::percent_encode(input, corvane::url::EncodeSet::Component);
    if (corvane::url::percent_decode(encoded) != input) broken("percent round trip", input, encoded, "");
    (void)corvane::url::form_urlencode({{std::string(input), std::string(input)}});
    return 0;
}
