#pragma once
// The self-update's place in the shell: the update half of the setup step and
// the bodies of the ten update commands.
//
// The nine synchronous bodies run on the event-loop thread. Each takes what
// it needs in this order: the application handle (call.app()), then the
// shared `Updates` (call.state<Updates>("updates")), then its arguments
// (`language` text for update_details, `busy` boolean for update_activity),
// answering the first failure's CallError as it is. update_check runs inside
// its own task on the run time's workers.
#include "corvane/runtime.hpp"
#include "platform/app.hpp"
#include "platform/ipc.hpp"

namespace corvane::shell::update {

// After the main window exists: load "updates.json" from the application
// data folder, settle a pending trial, register `Updates`, open the update
// window when there is something to report and start the background checks.
// Any failure raises "updates are off" and registers nothing.
void setup_updates(platform::App& app);

platform::Answer update_details(platform::Invocation& call);
platform::Answer update_progress(platform::Invocation& call);
platform::Answer update_install(platform::Invocation& call);
platform::Answer update_later(platform::Invocation& call);
platform::Answer update_skip(platform::Invocation& call);
platform::Answer update_next_launch(platform::Invocation& call);
platform::Answer update_dismiss(platform::Invocation& call);
platform::Answer update_activity(platform::Invocation& call);
platform::Answer update_healthy(platform::Invocation& call);

asio::awaitable<platform::Answer> update_check(platform::Invocation& call);

}  // namespace corvane::shell::update
