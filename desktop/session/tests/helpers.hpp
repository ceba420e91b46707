#pragma once
// Running a task to its end from a test's thread.
#include "corvane/runtime.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>

#include <optional>
#include <type_traits>

namespace corvane::testing {

// Runs the coroutine that make() returns on the run time's workers and waits
// for its result (the results of this library are not default-constructible,
// so the value travels in an optional).
template <class Make>
auto run_task(Runtime& rt, Make make) {
    using Awaitable = std::invoke_result_t<Make>;
    using T = typename Awaitable::value_type;
    if constexpr (std::is_void_v<T>) {
        boost::asio::co_spawn(rt.executor(), make(), boost::asio::use_future).get();
    } else {
        auto future = boost::asio::co_spawn(
            rt.executor(),
            [make = std::move(make)]() mutable -> boost::asio::awaitable<std::optional<T>> { co_return co_await make(); },
            boost::asio::use_future);
        return std::move(*future.get());
    }
}

}  // namespace corvane::testing
