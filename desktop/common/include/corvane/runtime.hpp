#pragma once
// The asynchronous run time: a pool of worker threads for tasks (C++20
// coroutines over Boost.Asio) and a separate pool for blocking calls such as
// the credential store, so that blocking work never occupies a worker.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <thread>
#include <type_traits>
#include <utility>

namespace corvane {

namespace asio = boost::asio;

class Runtime {
public:
    explicit Runtime(unsigned workers = default_workers(), unsigned blocking = 8)
        : workers_(workers), blocking_(blocking) {}
    ~Runtime() { shutdown(); }
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    asio::any_io_executor executor() { return workers_.get_executor(); }
    asio::any_io_executor blocking_executor() { return blocking_.get_executor(); }

    // Starts a detached task on the workers; nothing waits for it.
    template <class Awaitable>
    void spawn(Awaitable&& task) {
        asio::co_spawn(executor(), std::forward<Awaitable>(task), asio::detached);
    }

    // Stops accepting work and joins both pools.
    void shutdown() {
        workers_.stop();
        blocking_.stop();
        workers_.join();
        blocking_.join();
    }

    static unsigned default_workers() {
        unsigned n = std::thread::hardware_concurrency();
        return n < 2 ? 2 : n;
    }

private:
    asio::thread_pool workers_;
    asio::thread_pool blocking_;
};

// Runs a blocking function on the run time's blocking pool and resumes the
// awaiting task on its own executor with the function's result (or its
// exception).
//
// GCC 12 can destroy a temporary of a co_await expression twice, so this is
// not a coroutine (it awaits nothing itself), and callers name the function
// object and move it in rather than writing the lambda inside the co_await:
//     auto read = [store, name] { return store->read(name); };
//     auto value = co_await run_blocking(rt, std::move(read));
template <class F>
asio::awaitable<std::invoke_result_t<F>> run_blocking(Runtime& rt, F f) {
    using R = std::invoke_result_t<F>;
    return asio::co_spawn(
        rt.blocking_executor(), [f = std::move(f)]() mutable -> asio::awaitable<R> { co_return f(); },
        asio::use_awaitable);
}

}  // namespace corvane
