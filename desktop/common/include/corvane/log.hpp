#pragma once
// Structured diagnostic events: a level, a target (the module path), a fixed
// English message and named fields. The program installs no sink, so events
// are dropped; tests capture them with log::Capture.
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::log {

enum class Level { Error, Warn, Info, Debug, Trace };

struct Field {
    std::string name;
    std::string value;
};

struct Event {
    Level level;
    std::string target;
    std::string message;
    std::vector<Field> fields;

    // The value of the named field, or empty when absent.
    std::string field(std::string_view name) const;
};

using Sink = std::function<void(const Event&)>;

// Replaces the process-wide sink; an empty function removes it.
void set_sink(Sink sink);
bool has_sink();

void emit(Level level, std::string_view target, std::string_view message,
          std::initializer_list<Field> fields = {});

inline void error(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {}) {
    emit(Level::Error, target, message, fields);
}
inline void warn(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {}) {
    emit(Level::Warn, target, message, fields);
}
inline void info(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {}) {
    emit(Level::Info, target, message, fields);
}
inline void debug(std::string_view target, std::string_view message, std::initializer_list<Field> fields = {}) {
    emit(Level::Debug, target, message, fields);
}

// Collects every event raised while it lives (tests only; not nestable).
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    std::vector<Event> events() const;
    // True when an event with this level and message was raised.
    bool saw(Level level, std::string_view message) const;
    void clear();

private:
    // Shared with the installed sink, so that an event still being delivered
    // on another thread when the capture ends has somewhere to go.
    struct Store {
        std::mutex mutex;
        std::vector<Event> events;
    };
    std::shared_ptr<Store> store_;
};

}  // namespace corvane::log
