#pragma once
// The command table and the dispatcher: the 17 commands the pages may call,
// how a call's name is matched, and where each kind runs (asynchronous
// commands as detached tasks on the run time's workers, synchronous ones on
// the event-loop thread that delivered the call, except those that may write
// "updates.json", which run on the run time's blocking pool).
#include "platform/app.hpp"
#include "platform/ipc.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace corvane::shell {

enum class Command : std::uint8_t {
    StoredServer,
    SignIn,
    SignOut,
    ApiRequest,
    OpenLink,
    WatchDownloads,
    RevealDownload,
    UpdateCheck,
    UpdateDetails,
    UpdateProgress,
    UpdateInstall,
    UpdateLater,
    UpdateSkip,
    UpdateNextLaunch,
    UpdateDismiss,
    UpdateActivity,
    UpdateHealthy,
};

struct CommandInfo {
    Command command;
    std::string_view name;
    bool async;
    // The one window whose grants allow the command.
    std::string_view window;
};

// In table order: session commands, shell commands, update commands.
const std::array<CommandInfo, 17>& command_table();
const CommandInfo& command_info(Command command);

// Exact, byte-for-byte match of a call's name; no allocation.
std::optional<Command> match_command(std::string_view name) noexcept;

// The command handler: false only for a name that is not in the table (the
// call is then left unanswered for the window shell's "not found" text).
bool invoke_handler(platform::App& app, std::shared_ptr<platform::Invocation> call);

}  // namespace corvane::shell
