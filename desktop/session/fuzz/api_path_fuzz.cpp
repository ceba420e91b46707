// The API path check against what servers make of a path: any input that the
// check accepts must stay under /api/v1/ after every server normalisation of
// the oracle (decoding once and twice, ";" parameters dropped, the path ending
// at a NUL, backslash as slash). An accepted path that escapes aborts.
#include "internal.hpp"
#include "path_oracle.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view path(reinterpret_cast<const char*>(data), size);
    if (!corvane::session::check_api_path(path).ok()) return 0;
    auto escaped = corvane::path_oracle::escapes_from_api(path);
    if (!escaped.empty()) {
        std::fprintf(stderr, "accepted path leaves /api/v1/ when %s\n", escaped.front().c_str());
        std::abort();
    }
    return 0;
}
