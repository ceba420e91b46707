/*
 * Takes a command name sent by a page to the body that serves it and sends the result back through
 * the same Invocation. invoke_handler matches the name, reads the command's row and starts a
 * coroutine, posts a job to the blocking pool or runs the body at once. run_async and run_sync
 * wrap the bodies, so that a std::exception becomes an "internal" reply. A new command needs its
 * enum value, a row at the same position in kTable, a case in match_command and one in the body
 * switch of its kind, and an entry in writes_state if it is synchronous and may write.
 */
#include "commands.hpp"

#include "corvane/log.hpp"
#include "downloads/mod.hpp"
#include "error_record.hpp"
#include "links.hpp"
#include "session_commands.hpp"
#include "update/mod.hpp"

#include <boost/asio/post.hpp>

#include <cstring>
#include <exception>

namespace corvane::shell {

using platform::Answer;
using platform::Invocation;

namespace {

// Rows must stand in the order of the enum, because command_info uses the enum value as the index:
// RevealDownload has value 6 and is the seventh row. The async flag must agree with the switch
// that holds the body, or the command ends in a default branch and answers "internal".
constexpr std::array<CommandInfo, 17> kTable = {{
    {Command::StoredServer, "stored_server", true, "main"},
    {Command::SignIn, "sign_in", true, "main"},
    {Command::SignOut, "sign_out", true, "main"},
    {Command::ApiRequest, "api_request", true, "main"},
    {Command::OpenLink, "open_link", true, "main"},
    {Command::WatchDownloads, "watch_downloads", true, "main"},
    {Command::RevealDownload, "reveal_download", true, "main"},
    {Command::UpdateCheck, "update_check", true, "main"},
    {Command::UpdateDetails, "update_details", false, "updater"},
    {Command::UpdateProgress, "update_progress", false, "updater"},
    {Command::UpdateInstall, "update_install", false, "updater"},
    {Command::UpdateLater, "update_later", false, "updater"},
    {Command::UpdateSkip, "update_skip", false, "updater"},
    {Command::UpdateNextLaunch, "update_next_launch", false, "updater"},
    {Command::UpdateDismiss, "update_dismiss", false, "updater"},
    {Command::UpdateActivity, "update_activity", false, "main"},
    {Command::UpdateHealthy, "update_healthy", false, "main"},
}};

// Compares a name of known length with a literal of the same length.
template <std::size_t N>
inline bool same(const char* name, const char (&literal)[N]) noexcept {
    // N - 1 leaves out the literal's terminating NUL, which name need not have. Nothing here
    // checks the length, so a shorter name would be read past its end; match_command calls this
    // only under the matching size.
    return std::memcmp(name, literal, N - 1) == 0;
}

// The asynchronous bodies, each run inside its own task.
asio::awaitable<Answer> run_async_body(Command command, Invocation& call) {
    // The bodies take the call by reference; it stays alive across their suspensions because
    // run_async holds a shared_ptr to it until they finish.
    switch (command) {
    case Command::StoredServer: co_return co_await session_commands::stored_server(call);
    case Command::SignIn: co_return co_await session_commands::sign_in(call);
    case Command::SignOut: co_return co_await session_commands::sign_out(call);
    case Command::ApiRequest: co_return co_await session_commands::api_request(call);
    case Command::UpdateCheck: co_return co_await update::update_check(call);
    case Command::OpenLink: {
        // Arguments are read before the body runs, and the first one that cannot be read ends the
        // command with its own error as the answer.
        auto url = call.string_arg("url");
        if (!url) co_return url.error();
        co_return open_link(call.app(), *url);
    }
    case Command::WatchDownloads: {
        // The state is looked up before the channel is read, so if both are unavailable the page
        // gets the state's error.
        auto downloads = call.state<Downloads>("downloads");
        if (!downloads) co_return downloads.error();
        auto channel = call.channel_arg("onSaved");
        if (!channel) co_return channel.error();
        co_return watch_downloads(**downloads, std::move(*channel));
    }
    case Command::RevealDownload: {
        auto downloads = call.state<Downloads>("downloads");
        if (!downloads) co_return downloads.error();
        auto id = call.u64_arg("id");
        if (!id) co_return id.error();
        co_return reveal_download(call.app(), **downloads, *id);
    }
    default: break;
    }
    // Reached only for a command that has no case above, such as a synchronous one.
    co_return error_reply("internal");
}

// The shared_ptr is taken by value so that the coroutine frame owns it: invoke_handler returns
// without waiting for the task, and a reference to its parameter would dangle.
asio::awaitable<void> run_async(Command command, std::shared_ptr<Invocation> call) {
    Answer answer;
    try {
        answer = co_await run_async_body(command, *call);
    } catch (const std::exception& e) {
        // The exception text goes to the log only; the page sees just "internal".
        log::error("corvane_desktop::commands", "a command task failed", {{"error", e.what()}});
        answer = error_reply("internal");
    }
    // Placed after the try block so that success and failure share one answer. The task is
    // detached, so nobody else would notice an exception that ended it, and the page would be left
    // waiting.
    call->answer(std::move(answer));
}

Answer run_sync_body(Command command, Invocation& call) {
    switch (command) {
    case Command::UpdateDetails: return update::update_details(call);
    case Command::UpdateProgress: return update::update_progress(call);
    case Command::UpdateInstall: return update::update_install(call);
    case Command::UpdateLater: return update::update_later(call);
    case Command::UpdateSkip: return update::update_skip(call);
    case Command::UpdateNextLaunch: return update::update_next_launch(call);
    case Command::UpdateDismiss: return update::update_dismiss(call);
    case Command::UpdateActivity: return update::update_activity(call);
    case Command::UpdateHealthy: return update::update_healthy(call);
    default: return error_reply("internal");
    }
}

// The synchronous bodies that may write "updates.json" (and wait for the
// disk): they run on the run time's blocking pool, not on the event loop.
bool writes_state(Command command) {
    // Asked only for synchronous commands. Those not listed run on the thread that delivered the
    // call, so a body that starts writing to disk has to be added here.
    switch (command) {
    case Command::UpdateInstall:
    case Command::UpdateLater:
    case Command::UpdateSkip:
    case Command::UpdateNextLaunch:
    case Command::UpdateHealthy: return true;
    default: return false;
    }
}

// A plain reference is enough: the posted job or invoke_handler holds the shared_ptr until this
// returns.
void run_sync(Command command, Invocation& call) {
    Answer answer;
    try {
        answer = run_sync_body(command, call);
    } catch (const std::exception& e) {
        log::error("corvane_desktop::commands", "a command failed", {{"error", e.what()}});
        answer = error_reply("internal");
    }
    call.answer(std::move(answer));
}

}  // namespace

const std::array<CommandInfo, 17>& command_table() { return kTable; }

// No bounds check: the value must be one of the enumerators.
const CommandInfo& command_info(Command command) { return kTable[static_cast<std::size_t>(command)]; }

std::optional<Command> match_command(std::string_view name) noexcept {
    const char* n = name.data();
    // The length selects the few names worth comparing and makes the memcmp in same stay within
    // the name. "sign_in2" has 8 characters, so it is compared with "sign_out" alone and gives
    // nothing. An empty name goes to the default without its data being read.
    switch (name.size()) {
    case 7:
        if (same(n, "sign_in")) return Command::SignIn;
        break;
    case 8:
        if (same(n, "sign_out")) return Command::SignOut;
        break;
    case 9:
        if (same(n, "open_link")) return Command::OpenLink;
        break;
    case 11:
        if (same(n, "api_request")) return Command::ApiRequest;
        if (same(n, "update_skip")) return Command::UpdateSkip;
        break;
    case 12:
        if (same(n, "update_check")) return Command::UpdateCheck;
        if (same(n, "update_later")) return Command::UpdateLater;
        break;
    case 13:
        if (same(n, "stored_server")) return Command::StoredServer;
        break;
    case 14:
        if (same(n, "update_details")) return Command::UpdateDetails;
        if (same(n, "update_install")) return Command::UpdateInstall;
        if (same(n, "update_dismiss")) return Command::UpdateDismiss;
        if (same(n, "update_healthy")) return Command::UpdateHealthy;
        break;
    case 15:
        if (same(n, "watch_downloads")) return Command::WatchDownloads;
        if (same(n, "reveal_download")) return Command::RevealDownload;
        if (same(n, "update_progress")) return Command::UpdateProgress;
        if (same(n, "update_activity")) return Command::UpdateActivity;
        break;
    case 18:
        if (same(n, "update_next_launch")) return Command::UpdateNextLaunch;
        break;
    default: break;
    }
    return std::nullopt;
}

bool invoke_handler(platform::App& app, std::shared_ptr<Invocation> call) {
    auto command = match_command(call->command());
    // The call has not been touched apart from reading its name, so the caller can still answer
    // it.
    if (!command) return false;
    if (command_info(*command).async) {
        // Returning true here means only that the command was accepted; the answer comes later,
        // from another thread.
        asio::co_spawn(app.runtime().executor(), run_async(*command, std::move(call)), asio::detached);
        return true;
    }
    if (writes_state(*command)) {
        // The job owns copies of what it needs, since the local command and the call parameter are
        // gone once this function returns.
        asio::post(app.runtime().blocking_executor(), [command = *command, call = std::move(call)] {
            run_sync(command, *call);
        });
        return true;
    }
    // On this path the body has run and the call is answered before the function returns, so a
    // slow body would hold up the calling thread.
    run_sync(*command, *call);
    return true;
}

}  // namespace corvane::shell
