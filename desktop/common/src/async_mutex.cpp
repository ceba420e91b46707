#include "corvane/async_mutex.hpp"

#include <cassert>

namespace corvane {

AsyncMutex::~AsyncMutex() {
    // Destroying a mutex that is held or awaited is a programming error; the
    // queued handlers (and so the waiting coroutines) are destroyed with it.
    assert(!locked_ && waiters_.empty());
}

bool AsyncMutex::try_acquire() {
    std::lock_guard lock(mutex_);
    // While waiters exist the mutex is held (unlock hands it over), so a free
    // mutex never has anyone queued and taking it cannot jump the queue.
    if (locked_) return false;
    locked_ = true;
    return true;
}

void AsyncMutex::enqueue(std::unique_ptr<Waiter> waiter) {
    {
        std::lock_guard lock(mutex_);
        if (locked_) {
            waiters_.push_back(std::move(waiter));
            return;
        }
        // Released between the failed attempt and now.
        locked_ = true;
    }
    waiter->resume();
}

void AsyncMutex::release() noexcept {
    std::unique_ptr<Waiter> next;
    {
        std::lock_guard lock(mutex_);
        assert(locked_);
        if (waiters_.empty()) {
            locked_ = false;
            return;
        }
        // Hand over: locked_ stays true and now belongs to the first waiter.
        next = std::move(waiters_.front());
        waiters_.pop_front();
    }
    // Resume the new owner on its own executor, outside our lock.
    next->resume();
}

bool AsyncMutex::is_locked() const {
    std::lock_guard lock(mutex_);
    return locked_;
}

std::size_t AsyncMutex::waiters() const {
    std::lock_guard lock(mutex_);
    return waiters_.size();
}

}  // namespace corvane
