// One command call through the dispatcher, without a display: matching, the
// task on the run time's workers, the state lookup, the argument read, the
// body and the answer back to the caller.
#include "commands.hpp"
#include "downloads/mod.hpp"
#include "fake_app.hpp"

#include <benchmark/benchmark.h>

namespace corvane::shell {
namespace {

void BM_AsyncRoundTrip(benchmark::State& state) {
    testing::FakeApp app;
    app.registry.manage_value<Downloads>();
    for (auto _ : state) {
        testing::TestCall call(app, "reveal_download", {{"id", 5}});
        invoke_handler(app, call.invocation);
        benchmark::DoNotOptimize(call.answer());
    }
}
BENCHMARK(BM_AsyncRoundTrip);

void BM_SyncRoundTrip(benchmark::State& state) {
    testing::FakeApp app;
    for (auto _ : state) {
        testing::TestCall call(app, "update_progress", nlohmann::json::object());
        invoke_handler(app, call.invocation);
        benchmark::DoNotOptimize(call.answer());
    }
}
BENCHMARK(BM_SyncRoundTrip);

void BM_MatchCommand(benchmark::State& state) {
    const std::string names[] = {"update_next_launch", "reveal_download", "sign_in", "no_such_command"};
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(match_command(names[i++ & 3]));
    }
}
BENCHMARK(BM_MatchCommand);

}  // namespace
}  // namespace corvane::shell

BENCHMARK_MAIN();
