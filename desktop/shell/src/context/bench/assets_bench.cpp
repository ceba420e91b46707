// Serving from the embedded asset table: the start page, the largest script,
// and a client-side route that falls back to the start page, each decoded
// afresh by the table; and every file served twice the way the program
// serves them (decoded once and kept), with the decodings each serving did.
#include "assets/assets.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using corvane::shell::AssetEntry;
using corvane::shell::DecodedAssets;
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

// One run's worth: a fresh decoded table, every file served, then every file
// served again. "decodes_first" and "decodes_second" count the files decoded
// by each serving (per run: the second is 0).
void BM_ServeEveryAssetTwice(benchmark::State& state) {
    const auto& entries = embedded_assets().entries();
    std::size_t first = 0, second = 0, bytes = 0;
    for (auto _ : state) {
        DecodedAssets decoded(embedded_assets());
        for (const AssetEntry& entry : entries) bytes += decoded.serve(entry.key).bytes().size();
        std::size_t after_first = decoded.decodes();
        for (const AssetEntry& entry : entries) bytes += decoded.serve(entry.key).bytes().size();
        first += after_first;
        second += decoded.decodes() - after_first;
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["files"] = static_cast<double>(entries.size());
    state.counters["decodes_first"] = benchmark::Counter(static_cast<double>(first), benchmark::Counter::kAvgIterations);
    state.counters["decodes_second"] = benchmark::Counter(static_cast<double>(second), benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// The second serving alone: every file of a table that has decoded them.
void BM_ServeEveryAssetDecoded(benchmark::State& state) {
    static DecodedAssets decoded(embedded_assets());
    decoded.decode_all();
    std::size_t before = decoded.decodes(), bytes = 0;
    for (auto _ : state) {
        for (const AssetEntry& entry : embedded_assets().entries()) {
            auto served = decoded.ready(entry.key);
            bytes += served ? served->bytes().size() : 0;
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["decodes"] = static_cast<double>(decoded.decodes() - before);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

}  // namespace

BENCHMARK(BM_ServeStartPage);
BENCHMARK(BM_ServeLargestScript);
BENCHMARK(BM_ServeClientRoute);
BENCHMARK(BM_ServeEveryAssetTwice)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServeEveryAssetDecoded)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
