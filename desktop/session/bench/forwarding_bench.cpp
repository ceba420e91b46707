// The cost of forwarding a page's request through the session, beside the
// same request made directly with one reused libcurl handle, against the
// local test server: a small JSON answer, a 10 MiB binary answer (encoded
// to Base64 for the page) and a 10 MiB binary upload (decoded from Base64).
//
// The forwarded requests are made as the program's command bodies make
// them: by a task on the run time's workers, with the session's client on
// the same run time. The "FromOtherThread" cases add the way there and back
// for a caller outside the run time (this thread, waiting on a future).
// "switches" counts the context switches of the whole process (test server
// included) per request, "cpu_us" its CPU time (all threads) per request.
//
// What a forwarded request still costs beyond the direct one: the session's
// own work (path check, state copy, URL join, request headers, reply record;
// the server's written form is made once per address, not per request),
// curl's multi interface instead of its easy one, three coroutine frames
// (the 401 rule's, send_api_request's and the client's initiation; the first
// is too large for Asio's frame cache), the answer moved from frame to frame,
// and the pool thread that watches the client's sockets (its own context,
// so no second worker is woken per answer; the figure still depends on how
// busy the machine is). The caller on another thread adds the way to a
// worker and back (two wake-ups: to the worker, which then watches the answer
// itself, and back to the caller). Per small answer the client's thread makes
// one epoll wait and two one-byte peeks (a connection's registration is kept,
// not re-armed per wait) besides curl's own calls; counted instructions (the
// whole process, under callgrind) show the rest spread thinly over curl's
// multi interface, allocations, the run time (scheduler, reactor, frames,
// handlers) and strings, with no single large part. "thread_cpu_us" is the
// CPU time per request of the thread that runs the client's side (the task
// and the pump, which stay on one worker; "moved" counts the times they did
// not), without the test server's.
#include "helpers.hpp"
#include "internal.hpp"
#include "test_server.hpp"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sys/resource.h>
#include <time.h>

#include <memory>
#include <pthread.h>
#include <string>

namespace {

using namespace corvane;
using corvane::testing::TestRequest;
using corvane::testing::TestResponse;
using corvane::testing::TestServer;

const std::string& ten_mebibytes() {
    static const std::string bytes = [] {
        std::string s(10 * 1024 * 1024, '\0');
        for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<char>((i * 2654435761u) >> 13);
        return s;
    }();
    return bytes;
}

TestResponse answer(const TestRequest& r) {
    if (r.target == "/api/v1/files/big") {
        return TestResponse{200, {{"Content-Type", "application/octet-stream"}}, ten_mebibytes(), {}};
    }
    if (r.method == "POST") return TestResponse::json(201, R"({"id":"f_1"})");
    return TestResponse::json(200, R"({"id":"t_1","subject":"Hello","status":"open","unread":3,"tags":["a","b"]})");
}

// One server, one signed-in session over a memory store.
struct World {
    Runtime runtime;  // as many workers as the program has
    TestServer server{answer, 4};
    std::unique_ptr<session::Session> session;

    World() {
        auto client = session::build_http_client(runtime.executor());
        auto store = std::make_unique<session::MemoryStore>();
        store->set("server", server.base_url());
        store->set("refresh_token", "r0");
        session = std::make_unique<session::Session>(runtime, std::move(store), std::move(client).value());
        url::Url base = *session::parse_server_address(server.base_url());
        testing::run_task(runtime, [&]() -> asio::awaitable<void> {
            const std::function<void(session::SessionState&)> change = [&](session::SessionState& s) {
                s.server = base;
                s.access_token = "a0";
            };
            co_await session->change_state(change);
        });
    }

    Result<session::ApiResponse, session::SessionError> request(const session::ApiRequest& r) {
        return testing::run_task(runtime, [&] { return session::api_request(*session, r); });
    }
};

World& world() {
    static World w;
    return w;
}

session::ApiRequest small_get() {
    session::ApiRequest r;
    r.path = "/api/v1/tickets/t_1";
    return r;
}

session::ApiRequest big_get() {
    session::ApiRequest r;
    r.path = "/api/v1/files/big";
    return r;
}

session::ApiRequest big_upload() {
    session::ApiRequest r;
    r.method = session::ApiMethod::Post;
    r.path = "/api/v1/files";
    r.body_base64 = session::base64_encode(ten_mebibytes());
    r.content_type = "application/octet-stream";
    return r;
}

long context_switches() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw + usage.ru_nivcsw;
}

// CPU time of the whole process (every thread, test server included), in microseconds: less
// dependent on how busy the machine is than the wall-clock time.
double cpu_microseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto us = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec); };
    return us(usage.ru_utime) + us(usage.ru_stime);
}

// CPU time of a thread (this one by default), in microseconds.
double thread_cpu_microseconds(pthread_t thread = pthread_self()) {
    clockid_t clock{};
    timespec t{};
    if (pthread_getcpuclockid(thread, &clock) != 0 || clock_gettime(clock, &t) != 0) return 0;
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// The process's counters at the start of a benchmark's loop.
struct Usage {
    long switches = context_switches();
    double cpu = cpu_microseconds();
};

bool answered(const Result<session::ApiResponse, session::SessionError>& reply) {
    if (!reply.ok() || reply->status >= 300) return false;
    benchmark::DoNotOptimize(reply->body.size() + (reply->body_base64 ? reply->body_base64->size() : 0));
    return true;
}

void counters(benchmark::State& state, int connections, const Usage& before) {
    // New connections the session's client opened (kept ones are reused).
    state.counters["connections"] = connections;
    state.counters["switches"] = benchmark::Counter(static_cast<double>(context_switches() - before.switches),
                                                    benchmark::Counter::kAvgIterations);
    // Process CPU microseconds per request.
    state.counters["cpu_us"] = benchmark::Counter(cpu_microseconds() - before.cpu, benchmark::Counter::kAvgIterations);
}

// The benchmark's loop runs inside one task on the run time's workers.
void forwarded(benchmark::State& state, const session::ApiRequest& r) {
    World& w = world();
    int connections = w.server.connections();
    Usage usage;
    bool failed = false;
    double thread_cpu = 0;
    int moved = 0;
    testing::run_task(w.runtime, [&]() -> asio::awaitable<void> {
        pthread_t on = pthread_self();
        double start = thread_cpu_microseconds(on);
        for (auto _ : state) {
            auto reply = co_await session::api_request(*w.session, r);
            if (pthread_equal(pthread_self(), on) == 0) {
                // Resumed on another worker: the time so far is the old one's.
                ++moved;
                thread_cpu += thread_cpu_microseconds(on) - start;
                on = pthread_self();
                start = thread_cpu_microseconds(on);
            }
            if (!answered(reply)) {
                failed = true;
                break;
            }
        }
        thread_cpu += thread_cpu_microseconds(on) - start;
    });
    if (failed) state.SkipWithError("the forwarded request failed");
    counters(state, w.server.connections() - connections, usage);
    state.counters["thread_cpu_us"] = benchmark::Counter(thread_cpu, benchmark::Counter::kAvgIterations);
    state.counters["moved"] = moved;
}

// Each request from this thread, through a task that it waits for.
void forwarded_from_other_thread(benchmark::State& state, const session::ApiRequest& r) {
    World& w = world();
    int connections = w.server.connections();
    Usage usage;
    for (auto _ : state) {
        if (!answered(w.request(r))) {
            state.SkipWithError("the forwarded request failed");
            return;
        }
    }
    counters(state, w.server.connections() - connections, usage);
}

// The same request with one libcurl easy handle, reused across iterations
// (so its connection is kept, as the session's client keeps its own).
void direct(benchmark::State& state, const std::string& path, const std::string* upload) {
    World& w = world();
    CURL* easy = curl_easy_init();
    std::string url = w.server.base_url() + path;
    std::string body;
    curl_slist* headers = curl_slist_append(nullptr, "Authorization: Bearer a0");
    if (upload != nullptr) headers = curl_slist_append(headers, "Content-Type: application/octet-stream");
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, +[](char* data, std::size_t size, std::size_t n, void* out) {
        static_cast<std::string*>(out)->append(data, size * n);
        return size * n;
    });
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    if (upload != nullptr) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, upload->data());
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(upload->size()));
    }
    int connections = w.server.connections();
    Usage usage;
    double start = thread_cpu_microseconds();
    for (auto _ : state) {
        body.clear();
        long status = 0;
        if (curl_easy_perform(easy) != CURLE_OK ||
            (curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status), status >= 300)) {
            state.SkipWithError("the direct request failed");
            break;
        }
        benchmark::DoNotOptimize(body.size());
    }
    counters(state, w.server.connections() - connections, usage);
    state.counters["thread_cpu_us"] =
        benchmark::Counter(thread_cpu_microseconds() - start, benchmark::Counter::kAvgIterations);
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
}

void BM_SmallJson_ApiRequest(benchmark::State& state) { forwarded(state, small_get()); }
void BM_SmallJson_DirectCurl(benchmark::State& state) { direct(state, "/api/v1/tickets/t_1", nullptr); }
void BM_SmallJson_ApiRequestFromOtherThread(benchmark::State& state) {
    forwarded_from_other_thread(state, small_get());
}
void BM_Download10MiB_ApiRequest(benchmark::State& state) {
    forwarded(state, big_get());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(ten_mebibytes().size()));
}
void BM_Download10MiB_DirectCurl(benchmark::State& state) {
    direct(state, "/api/v1/files/big", nullptr);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(ten_mebibytes().size()));
}
void BM_Download10MiB_ApiRequestFromOtherThread(benchmark::State& state) {
    forwarded_from_other_thread(state, big_get());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(ten_mebibytes().size()));
}
void BM_Upload10MiB_ApiRequest(benchmark::State& state) {
    static const session::ApiRequest r = big_upload();
    forwarded(state, r);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(ten_mebibytes().size()));
}
void BM_Upload10MiB_DirectCurl(benchmark::State& state) {
    direct(state, "/api/v1/files", &ten_mebibytes());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(ten_mebibytes().size()));
}

// The part of the binary cases that the page's record itself asks for.
void BM_Base64Encode10MiB(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(session::base64_encode(ten_mebibytes()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(ten_mebibytes().size()));
}
void BM_Base64Decode10MiB(benchmark::State& state) {
    static const std::string text = session::base64_encode(ten_mebibytes());
    for (auto _ : state) benchmark::DoNotOptimize(session::base64_decode(text));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(ten_mebibytes().size()));
}

BENCHMARK(BM_SmallJson_ApiRequest)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SmallJson_DirectCurl)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SmallJson_ApiRequestFromOtherThread)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Download10MiB_ApiRequest)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Download10MiB_DirectCurl)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Download10MiB_ApiRequestFromOtherThread)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Upload10MiB_ApiRequest)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Upload10MiB_DirectCurl)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64Encode10MiB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Base64Decode10MiB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
