// libFuzzer target for the reader of "updates.json". A record that reads must
// be written in a form that reads back to the same record and is a fixed
// point of writing; the strict reader must never accept a text that a general
// JSON reader refuses; and the decisions over a read record must not fail.
#include <corvane/update/state.hpp>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

using namespace corvane::update;

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "state file: %s\n", what);
    std::abort();
}

// Whether a general JSON reader takes the text. A number too large for a
// double ("1e400") is still JSON: the general reader refuses it only for want
// of range, and the strict reader may skip it in a member it does not know.
bool is_json(std::string_view text) {
    try {
        (void)nlohmann::json::parse(text);
        return true;
    } catch (const nlohmann::json::out_of_range&) {
        return true;
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto stored = read_stored(input);
    if (!stored) return 0;
    if (!is_json(input)) broken("accepted a text that is not JSON");

    const std::string written = write_stored(*stored);
    const auto again = read_stored(written);
    if (!again) broken("the written record does not read back");
    if (*again != *stored) broken("the written record reads back changed");
    if (write_stored(*again) != written) broken("writing is not a fixed point");

    if (stored->installing) {
        for (const std::int64_t now : {std::numeric_limits<std::int64_t>::min(), std::int64_t{0},
                                       std::numeric_limits<std::int64_t>::max()}) {
            (void)should_offer(*stored, *stored->installing, now);
        }
        (void)notes_for_language(*stored->installing, "ru");
    }
    return 0;
}
