// Parsing and serialising typical URLs.
#include "corvane/url.hpp"

#include <benchmark/benchmark.h>

namespace {

void BM_ParseTypicalHttps(benchmark::State& state) {
    const char* text = "https://app.corvane.example/api/v1/tickets?status=open&page=2#top";
    // The host is plain lower-case ASCII with no A-label, so this times the path that never calls
    // the IDNA converter.
    for (auto _ : state) {
        auto url = corvane::url::parse(text);
        benchmark::DoNotOptimize(url);
    }
}
BENCHMARK(BM_ParseTypicalHttps);

void BM_ParseAndSerialise(benchmark::State& state) {
    const char* text = "HTTPS://App.Corvane.Example:443/api/v1/tickets/../search?q=a b#x";
    for (auto _ : state) {
        auto url = corvane::url::parse(text);
        auto href = url->href();
        benchmark::DoNotOptimize(href);
    }
}
BENCHMARK(BM_ParseAndSerialise);

void BM_ParseIdnHost(benchmark::State& state) {
    // The two UTF-8 bytes of the umlaut take the host off the ASCII shortcut and through the full
    // IDNA conversion.
    const char* text = "https://m\xc3\xbcnchen.example/path";
    for (auto _ : state) {
        auto url = corvane::url::parse(text);
        benchmark::DoNotOptimize(url);
    }
}
BENCHMARK(BM_ParseIdnHost);

void BM_ResolveRelative(benchmark::State& state) {
    auto base = corvane::url::parse("https://app.corvane.example/api/v1/tickets/12");
    for (auto _ : state) {
        auto url = corvane::url::parse("../contacts/7?x=1", &*base);
        benchmark::DoNotOptimize(url);
    }
}
BENCHMARK(BM_ResolveRelative);

void BM_FormUrlencode(benchmark::State& state) {
    // The "+", "/" and "=" in the token become %2B, %2F and %3D, while "_" and "-" stay.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"grant_type", "refresh_token"}, {"refresh_token", "abc+def/ghi=jkl-0123456789abcdefghijklmnop"}};
    for (auto _ : state) {
        auto body = corvane::url::form_urlencode(pairs);
        benchmark::DoNotOptimize(body);
    }
}
BENCHMARK(BM_FormUrlencode);

}  // namespace

BENCHMARK_MAIN();
