// Serving from the embedded asset table: the start page, the largest script,
// and a client-side route that falls back to the start page.
#include "assets/assets.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using corvane::shell::AssetEntry;
using corvane::shell::embedded_assets;

std::string largest_script() {
    const AssetEntry* best = nullptr;
    for (const AssetEntry& entry : embedded_assets().entries()) {
        std::string_view key = entry.key;
        bool script = key.ends_with(".js") || key.ends_with(".mjs");
        if (script && (!best || entry.raw_size > best->raw_size)) best = &entry;
    }
    return best ? std::string(best->key) : std::string();
}

void serve_path(benchmark::State& state, const std::string& path) {
    if (path.empty()) {
        state.SkipWithError("the embedded table holds no script");
        return;
    }
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto response = corvane::shell::serve(path);
        bytes += response.body.size();
        benchmark::DoNotOptimize(response);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.SetLabel(path);
}

void BM_ServeStartPage(benchmark::State& state) { serve_path(state, "/index.html"); }
void BM_ServeLargestScript(benchmark::State& state) {
    static const std::string path = largest_script();
    serve_path(state, path);
}
void BM_ServeClientRoute(benchmark::State& state) { serve_path(state, "/settings/people"); }

}  // namespace

BENCHMARK(BM_ServeStartPage);
BENCHMARK(BM_ServeLargestScript);
BENCHMARK(BM_ServeClientRoute);
BENCHMARK_MAIN();
