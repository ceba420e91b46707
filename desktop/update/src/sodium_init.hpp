#pragma once
#include <sodium.h>

namespace corvane::update::detail {

// libsodium must be initialised once before its signature functions run;
// sodium_init is thread-safe and idempotent.
inline bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace corvane::update::detail
