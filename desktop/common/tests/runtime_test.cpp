#include "corvane/runtime.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using corvane::Runtime;
using corvane::run_blocking;
namespace asio = boost::asio;

// A blocking function that owns heap memory: a function object destroyed
// twice, or used after it was destroyed, corrupts the heap here.
TEST(Runtime, RunBlockingRunsOnTheBlockingPoolAndResumesOnTheWorkers) {
    Runtime rt(2, 2);
    std::promise<std::string> result;
    std::promise<std::thread::id> blocking_thread;
    std::promise<bool> resumed_on_worker;
    rt.spawn([&]() -> asio::awaitable<void> {
        auto owned = std::make_shared<std::string>(200, 'x');
        auto work = [owned, name = std::string(64, 'n'), &blocking_thread] {
            blocking_thread.set_value(std::this_thread::get_id());
            return name + *owned;
        };
        std::string text = co_await run_blocking(rt, std::move(work));
        resumed_on_worker.set_value(rt.executor() == co_await asio::this_coro::executor);
        result.set_value(std::move(text));
    });
    auto text = result.get_future();
    ASSERT_EQ(text.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(text.get(), std::string(64, 'n') + std::string(200, 'x'));
    EXPECT_TRUE(resumed_on_worker.get_future().get());
    EXPECT_NE(blocking_thread.get_future().get(), std::this_thread::get_id());
}

TEST(Runtime, RunBlockingHandsBackManyResultsIntact) {
    Runtime rt(4, 4);
    constexpr int kTasks = 200;
    std::atomic<int> good{0};
    std::promise<void> all_done;
    std::atomic<int> finished{0};
    for (int i = 0; i < kTasks; ++i) {
        rt.spawn([&, i]() -> asio::awaitable<void> {
            std::string expected = "value " + std::to_string(i) + std::string(40, '.');
            auto copy = [key = expected] { return std::string(key); };
            std::string got = co_await run_blocking(rt, std::move(copy));
            if (got == expected) ++good;
            if (++finished == kTasks) all_done.set_value();
        });
    }
    ASSERT_EQ(all_done.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(good.load(), kTasks);
}

// An exception of the blocking function reaches the awaiting task.
TEST(Runtime, RunBlockingPassesExceptionsToTheAwaitingTask) {
    Runtime rt(2, 2);
    std::promise<std::string> caught;
    rt.spawn([&]() -> asio::awaitable<void> {
        try {
            auto refuse = []() -> int { throw std::runtime_error("store refused"); };
            co_await run_blocking(rt, std::move(refuse));
            caught.set_value("nothing");
        } catch (const std::runtime_error& e) {
            caught.set_value(e.what());
        }
    });
    auto what = caught.get_future();
    ASSERT_EQ(what.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(what.get(), "store refused");
}

}  // namespace
