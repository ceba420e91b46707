// The update commands: not wired yet. Without a registered `Updates` every
// one of them answers the window shell's "state not managed" text for the key
// `updates`, as they will when the update state cannot be loaded. The
// self-update replaces these bodies with its own.
#include "update/mod.hpp"

namespace corvane::shell::update {

namespace {
constexpr const char* kStateKey = "updates";
}

platform::Answer update_details(platform::Invocation& call) { return call.state_not_managed(kStateKey); }
platform::Answer update_progress(platform::Invocation& call) { return call.state_not_managed(kStateKey); }
platform::Answer update_install(platform::Invocation& call) { return call.state_not_managed(kStateKey); }
platform::Answer update_later(platform::Invocation& call) { return call.state_not_managed(kStateKey); }
platform::Answer update_skip(platform::Invocation& call) { return call.state_not_managed(kStateKey); }
platform::Answer update_next_launch(platform::Invocation& call) { return call.state_not_managed(kStateKey); }
platform::Answer update_dismiss(platform::Invocation& call) { return call.state_not_managed(kStateKey); }
platform::Answer update_activity(platform::Invocation& call) { return call.state_not_managed(kStateKey); }
platform::Answer update_healthy(platform::Invocation& call) { return call.state_not_managed(kStateKey); }

asio::awaitable<platform::Answer> update_check(platform::Invocation& call) {
    co_return call.state_not_managed(kStateKey);
}

}  // namespace corvane::shell::update
