#pragma once
// The setup step: run once on the event-loop thread when the loop is ready.
#include "platform/app.hpp"

namespace corvane::shell {

// Creates the main window from the context's configuration labelled "main"
// (with the download and new-window hooks), then brings up the self-update.
// Only a failure to create the main window is an error.
Result<void, platform::ShellError> setup_app(platform::App& app);

}  // namespace corvane::shell
