/*
 * Delivers events to one process-wide sink, if one is set. emit() copies the sink's pointer under
 * a lock and calls it outside, and Capture installs a sink that appends to a store it shares with
 * that sink.
 */
#include "corvane/log.hpp"

#include <atomic>
#include <memory>

namespace corvane::log {
namespace {

std::mutex sink_mutex;
std::shared_ptr<const Sink> current_sink;
// Mirrors whether current_sink is set, so that emit() can give up without taking the mutex. It is
// only a hint; the pointer read under the lock decides.
std::atomic<bool> sink_present{false};

}  // namespace

std::string Event::field(std::string_view name) const {
    for (const auto& f : fields) {
        if (f.name == name) return f.value;
    }
    return {};
}

void set_sink(Sink sink) {
    std::lock_guard lock(sink_mutex);
    if (sink) {
        current_sink = std::make_shared<const Sink>(std::move(sink));
        sink_present = true;
    } else {
        current_sink.reset();
        sink_present = false;
    }
}

bool has_sink() { return sink_present.load(std::memory_order_relaxed); }

void emit(Level level, std::string_view target, std::string_view message, std::initializer_list<Field> fields) {
    if (!has_sink()) return;  // the common case: nothing listens, nothing is built
    std::shared_ptr<const Sink> sink;
    {
        // Only the pointer is copied under the lock. The sink then runs unlocked, so it may itself
        // call emit() or set_sink(), and the copy keeps it alive if it is replaced meanwhile.
        std::lock_guard lock(sink_mutex);
        sink = current_sink;
    }
    if (!sink) return;
    Event event{level, std::string(target), std::string(message), std::vector<Field>(fields)};
    (*sink)(event);
}

Capture::Capture() : store_(std::make_shared<Store>()) {
    set_sink([store = store_](const Event& e) {
        std::lock_guard lock(store->mutex);
        store->events.push_back(e);
    });
}

// Removes whatever sink is set and does not restore an earlier one.
Capture::~Capture() { set_sink({}); }

std::vector<Event> Capture::events() const {
    std::lock_guard lock(store_->mutex);
    return store_->events;
}

bool Capture::saw(Level level, std::string_view message) const {
    std::lock_guard lock(store_->mutex);
    for (const auto& e : store_->events) {
        if (e.level == level && e.message == message) return true;
    }
    return false;
}

void Capture::clear() {
    std::lock_guard lock(store_->mutex);
    store_->events.clear();
}

}  // namespace corvane::log
