#pragma once
// The registry of shared state: objects registered once (at start-up or in the
// setup step) and looked up by their type for the rest of the process.
// Registration and lookup may happen on any thread.
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace corvane::shell::platform {

class StateRegistry {
public:
    // Registers a shared object under its type. Answers false (and keeps the
    // first one) when an object of that type is already registered.
    template <class T>
    bool manage(std::shared_ptr<T> value) {
        std::unique_lock lock(mutex_);
        return items_.emplace(std::type_index(typeid(T)), std::shared_ptr<void>(std::move(value))).second;
    }

    // Registers an object held by the registry itself, built from the arguments.
    template <class T, class... Args>
    bool manage_value(Args&&... args) {
        return manage<T>(std::make_shared<T>(std::forward<Args>(args)...));
    }

    // The registered object of type T, or null when none is registered.
    template <class T>
    std::shared_ptr<T> get() const {
        std::shared_lock lock(mutex_);
        auto it = items_.find(std::type_index(typeid(T)));
        if (it == items_.end()) return nullptr;
        return std::static_pointer_cast<T>(it->second);
    }

    template <class T>
    bool has() const {
        return get<T>() != nullptr;
    }

private:
    mutable std::shared_mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> items_;
};

}  // namespace corvane::shell::platform
