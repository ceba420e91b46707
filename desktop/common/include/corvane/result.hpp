/*
 * Holds either a value or an error in one object, so that failures travel through return values. A
 * function returns a plain value or fail(e), and both convert implicitly to its Result. Callers
 * test ok() before they use value() or error(), whose preconditions are checked by assert alone.
 */
#pragma once
// Errors are values: every fallible operation returns Result<T, E>.
#include <cassert>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace corvane {

// A separate wrapper type keeps an error distinct from a value, even when T and E are the same
// type.
template <class E>
struct Failure {
    E error;
};

// Wraps an error so that it converts into any Result<T, E>.
template <class E>
Failure<std::decay_t<E>> fail(E&& error) {
    return {std::forward<E>(error)};
}

template <class T, class E>
class [[nodiscard]] Result {
public:
    using value_type = T;
    using error_type = E;

    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    // Accepts an error of another type G when it converts to E, so fail("text") can fill a Result
    // whose error is a std::string.
    template <class G>
        requires std::is_convertible_v<G, E>
    Result(Failure<G> f) : v_(std::in_place_index<1>, std::move(f.error)) {}

    bool ok() const noexcept { return v_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    T& value() & { assert(ok()); return std::get<0>(v_); }
    const T& value() const& { assert(ok()); return std::get<0>(v_); }
    T&& value() && { assert(ok()); return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    E& error() & { assert(!ok()); return std::get<1>(v_); }
    const E& error() const& { assert(!ok()); return std::get<1>(v_); }
    E&& error() && { assert(!ok()); return std::get<1>(std::move(v_)); }

    // Copies the stored value, and converts the fallback to T only when there is an error.
    template <class U>
    T value_or(U&& fallback) const& { return ok() ? value() : static_cast<T>(std::forward<U>(fallback)); }

private:
    // Index 0 is the value and index 1 the error; access goes by index because T and E may be the
    // same type.
    std::variant<T, E> v_;
};

// With no value to store, success is simply the absence of an error, so a default-constructed
// Result is a success.
template <class E>
class [[nodiscard]] Result<void, E> {
public:
    using value_type = void;
    using error_type = E;

    Result() = default;
    template <class G>
        requires std::is_convertible_v<G, E>
    Result(Failure<G> f) : e_(std::move(f.error)) {}

    bool ok() const noexcept { return !e_.has_value(); }
    explicit operator bool() const noexcept { return ok(); }
    E& error() & { assert(!ok()); return *e_; }
    const E& error() const& { assert(!ok()); return *e_; }
    E&& error() && { assert(!ok()); return std::move(*e_); }

private:
    std::optional<E> e_;
};

}  // namespace corvane
