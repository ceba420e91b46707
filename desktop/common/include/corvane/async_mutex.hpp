#pragma once
// A fair asynchronous mutex for C++20 coroutines over Boost.Asio.
//
//     corvane::AsyncMutex m;
//     auto guard = co_await m.lock();   // suspends, never blocks the thread
//     ...                               // released when guard goes away
//
// Waiters get the lock strictly in the order in which they asked for it.
// Unlocking with waiters present hands the lock straight to the first one
// (the mutex never becomes free in between, so nobody can barge in) and
// resumes that waiter through its own executor, never inline on the
// unlocking thread. Safe to use from any number of threads.
//
// lock() does not react to cancellation: a waiter stays queued until it gets
// the lock. The mutex must outlive every guard and every waiter.
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace corvane {

namespace asio = boost::asio;

class AsyncMutex {
public:
    // Ownership of the lock; move-only. An empty guard (default-constructed,
    // moved from or unlocked) owns nothing.
    class [[nodiscard]] Guard {
    public:
        Guard() noexcept = default;
        Guard(Guard&& other) noexcept : mutex_(std::exchange(other.mutex_, nullptr)) {}
        Guard& operator=(Guard&& other) noexcept {
            if (this != &other) {
                unlock();
                mutex_ = std::exchange(other.mutex_, nullptr);
            }
            return *this;
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { unlock(); }

        bool owns_lock() const noexcept { return mutex_ != nullptr; }
        explicit operator bool() const noexcept { return owns_lock(); }
        // The mutex this guard holds, or null.
        AsyncMutex* mutex() const noexcept { return mutex_; }

        // Releases the lock early; does nothing on an empty guard.
        void unlock() noexcept {
            if (mutex_ != nullptr) std::exchange(mutex_, nullptr)->release();
        }

    private:
        friend class AsyncMutex;
        explicit Guard(AsyncMutex* mutex) noexcept : mutex_(mutex) {}
        AsyncMutex* mutex_ = nullptr;
    };

    AsyncMutex() = default;
    ~AsyncMutex();
    AsyncMutex(const AsyncMutex&) = delete;
    AsyncMutex& operator=(const AsyncMutex&) = delete;

    // Waits for the lock in arrival order. Completes at once when the mutex
    // is free and nobody waits.
    asio::awaitable<Guard> lock() {
        if (!try_acquire()) {
            co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(
                [this](auto handler) { enqueue(std::make_unique<QueuedWaiter<decltype(handler)>>(std::move(handler))); },
                asio::use_awaitable);
        }
        co_return Guard(this);
    }

    // Takes the lock only when it is free and nobody waits.
    std::optional<Guard> try_lock() {
        if (!try_acquire()) return std::nullopt;
        return Guard(this);
    }

    // Snapshots for diagnostics and tests; stale as soon as they return.
    bool is_locked() const;
    std::size_t waiters() const;

private:
    // A queued lock request: the suspended task's completion handler.
    class Waiter {
    public:
        virtual ~Waiter() = default;
        // Schedules the task's resumption on its own executor.
        virtual void resume() = 0;
    };

    template <class Handler>
    class QueuedWaiter final : public Waiter {
    public:
        explicit QueuedWaiter(Handler handler)
            // Outstanding work keeps the waiter's executor from running out
            // of work (an io_context returning from run()) while it waits.
            : work_(asio::prefer(asio::get_associated_executor(handler), asio::execution::outstanding_work.tracked)),
              handler_(std::move(handler)) {}

        void resume() override {
            auto executor = work_;
            asio::post(executor, [work = std::move(work_), handler = std::move(handler_)]() mutable {
                std::move(handler)();
            });
        }

    private:
        asio::any_io_executor work_;
        Handler handler_;
    };

    bool try_acquire();
    void enqueue(std::unique_ptr<Waiter> waiter);
    void release() noexcept;

    mutable std::mutex mutex_;
    bool locked_ = false;
    std::deque<std::unique_ptr<Waiter>> waiters_;
};

}  // namespace corvane
