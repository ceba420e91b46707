#include "corvane/log.hpp"

#include <atomic>
#include <memory>

namespace corvane::log {
namespace {

std::mutex sink_mutex;
std::shared_ptr<const Sink> current_sink;
std::atomic<bool> sink_present{false};

}  // namespace

std::string_view level_name(Level level) {
    switch (level) {
        case Level::Error: return "ERROR";
        case Level::Warn: return "WARN";
        case Level::Info: return "INFO";
        case Level::Debug: return "DEBUG";
        case Level::Trace: return "TRACE";
    }
    return "?";
}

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
        std::lock_guard lock(sink_mutex);
        sink = current_sink;
    }
    if (!sink) return;
    Event event{level, std::string(target), std::string(message), std::vector<Field>(fields)};
    (*sink)(event);
}

Capture::Capture() {
    set_sink([this](const Event& e) {
        std::lock_guard lock(mutex_);
        events_.push_back(e);
    });
}

Capture::~Capture() { set_sink({}); }

std::vector<Event> Capture::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

bool Capture::saw(Level level, std::string_view message) const {
    std::lock_guard lock(mutex_);
    for (const auto& e : events_) {
        if (e.level == level && e.message == message) return true;
    }
    return false;
}

void Capture::clear() {
    std::lock_guard lock(mutex_);
    events_.clear();
}

}  // namespace corvane::log
