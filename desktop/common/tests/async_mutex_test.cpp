#include "corvane/async_mutex.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

namespace asio = boost::asio;
using corvane::AsyncMutex;

// Lets other tasks run on the same executor.
asio::awaitable<void> yield_once() {
    co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
}

// Waits (without a time limit) until the condition holds.
template <class F>
void wait_until(F condition) {
    while (!condition()) std::this_thread::yield();
}

TEST(AsyncMutex, ExcludesTasksOnManyThreads) {
    AsyncMutex mutex;
    std::atomic<int> inside{0};
    std::atomic<int> most_inside{0};
    long counter = 0;  // deliberately unsynchronised apart from the mutex
    constexpr int tasks = 64;
    constexpr int rounds = 100;
    {
        asio::thread_pool pool(8);
        for (int t = 0; t < tasks; t++) {
            asio::co_spawn(
                pool,
                [&]() -> asio::awaitable<void> {
                    for (int r = 0; r < rounds; r++) {
                        auto guard = co_await mutex.lock();
                        int now = ++inside;
                        int seen = most_inside.load();
                        while (now > seen && !most_inside.compare_exchange_weak(seen, now)) {
                        }
                        long before = counter;
                        co_await yield_once();  // hold the lock across a suspension
                        counter = before + 1;
                        --inside;
                    }
                },
                asio::detached);
        }
        pool.join();
    }
    EXPECT_EQ(counter, long{tasks} * rounds);
    EXPECT_EQ(most_inside.load(), 1);
    EXPECT_FALSE(mutex.is_locked());
    EXPECT_EQ(mutex.waiters(), 0u);
}

// Waiters queued one after another from executors on different threads get
// the lock in that order, each resumed on its own executor's thread.
TEST(AsyncMutex, GrantsInArrivalOrderOnEachWaitersExecutor) {
    AsyncMutex mutex;
    constexpr int contexts = 3;
    constexpr int waiters = 12;
    std::vector<std::unique_ptr<asio::io_context>> ios;
    std::vector<std::thread> threads;
    std::vector<std::thread::id> ids(contexts);
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> work;
    for (int i = 0; i < contexts; i++) {
        ios.push_back(std::make_unique<asio::io_context>());
        work.push_back(asio::make_work_guard(*ios.back()));
    }
    for (int i = 0; i < contexts; i++) {
        threads.emplace_back([&, i] { ios[i]->run(); });
        ids[i] = threads.back().get_id();
    }

    std::mutex order_mutex;
    std::vector<int> order;
    std::atomic<int> on_wrong_thread{0};
    std::atomic<int> finished{0};

    auto held = mutex.try_lock();
    ASSERT_TRUE(held.has_value());
    for (int w = 0; w < waiters; w++) {
        const int ctx = w % contexts;
        asio::co_spawn(
            *ios[ctx],
            [&, w, ctx]() -> asio::awaitable<void> {
                auto guard = co_await mutex.lock();
                if (std::this_thread::get_id() != ids[ctx]) ++on_wrong_thread;
                {
                    std::lock_guard lock(order_mutex);
                    order.push_back(w);
                }
                co_await yield_once();
                guard.unlock();
                ++finished;
            },
            asio::detached);
        // The next waiter is spawned only once this one is queued.
        wait_until([&] { return mutex.waiters() == static_cast<std::size_t>(w + 1); });
    }
    // Newcomers cannot take a held lock, with or without a queue.
    EXPECT_FALSE(mutex.try_lock().has_value());
    held.reset();
    wait_until([&] { return finished.load() == waiters; });

    work.clear();
    for (auto& t : threads) t.join();

    std::vector<int> expected;
    for (int w = 0; w < waiters; w++) expected.push_back(w);
    EXPECT_EQ(order, expected);
    EXPECT_EQ(on_wrong_thread.load(), 0);
    EXPECT_FALSE(mutex.is_locked());
}

// Unlocking hands the lock to the first waiter before that waiter runs: a
// newcomer cannot slip in between, and the waiter's executor keeps work
// while the waiter is queued.
TEST(AsyncMutex, HandsOverWithoutBargingAndKeepsTheWaitersExecutorBusy) {
    AsyncMutex mutex;
    asio::io_context io;
    bool got_it = false;

    auto held = mutex.try_lock();
    ASSERT_TRUE(held.has_value());
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            auto guard = co_await mutex.lock();
            got_it = true;
        },
        asio::detached);
    io.poll();
    ASSERT_EQ(mutex.waiters(), 1u);
    EXPECT_FALSE(io.stopped());  // the queued waiter counts as work
    EXPECT_FALSE(got_it);

    held.reset();
    EXPECT_TRUE(mutex.is_locked());  // now owned by the waiter, which has not run yet
    EXPECT_EQ(mutex.waiters(), 0u);
    EXPECT_FALSE(mutex.try_lock().has_value());
    EXPECT_FALSE(got_it);  // not resumed inline on the unlocking thread

    io.run();
    EXPECT_TRUE(got_it);
    EXPECT_FALSE(mutex.is_locked());
    EXPECT_TRUE(mutex.try_lock().has_value());
}

TEST(AsyncMutex, UncontendedLockCompletesAndReleasesWithTheGuard) {
    AsyncMutex mutex;
    asio::io_context io;
    bool inside_locked = false;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            {
                auto guard = co_await mutex.lock();
                inside_locked = guard.owns_lock() && guard.mutex() == &mutex && mutex.is_locked();
            }
            // A second lock after release, and a nested one on another mutex
            // (the refresh lock holder taking the state mutex).
            AsyncMutex other;
            auto outer = co_await mutex.lock();
            auto inner = co_await other.lock();
            EXPECT_TRUE(other.is_locked());
        },
        asio::detached);
    io.run();
    EXPECT_TRUE(inside_locked);
    EXPECT_FALSE(mutex.is_locked());
}

TEST(AsyncMutex, GuardMovesTransferOwnership) {
    AsyncMutex a;
    AsyncMutex b;

    AsyncMutex::Guard empty;
    EXPECT_FALSE(empty.owns_lock());
    EXPECT_FALSE(static_cast<bool>(empty));
    empty.unlock();  // harmless

    auto ga = a.try_lock();
    ASSERT_TRUE(ga.has_value());
    AsyncMutex::Guard moved(std::move(*ga));
    EXPECT_FALSE(ga->owns_lock());
    EXPECT_TRUE(moved.owns_lock());
    EXPECT_EQ(moved.mutex(), &a);
    ga.reset();  // destroying the moved-from guard keeps the lock
    EXPECT_TRUE(a.is_locked());

    auto gb = b.try_lock();
    ASSERT_TRUE(gb.has_value());
    moved = std::move(*gb);  // releases a, takes over b
    EXPECT_FALSE(a.is_locked());
    EXPECT_TRUE(b.is_locked());
    EXPECT_EQ(moved.mutex(), &b);

    auto& self = moved;
    moved = std::move(self);  // self-assignment keeps the lock
    EXPECT_TRUE(b.is_locked());

    moved.unlock();
    EXPECT_FALSE(b.is_locked());
    EXPECT_FALSE(moved.owns_lock());
    moved.unlock();  // a second unlock does nothing
    EXPECT_FALSE(b.is_locked());
}

}  // namespace
