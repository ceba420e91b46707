#pragma once
// The page half of the command bridge, as text that the window shell injects
// into its own pages, and the small message formats between it and the shell:
// calls arrive as {token, command, args (JSON text)} through the script
// message handler, answers go back as the JSON text {ok, value}, and channel
// messages are pushed in ordered batches by evaluating a delivery call.
#include "corvane/result.hpp"
#include "platform/ipc.hpp"

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane::shell::platform {

// The name of the script message handler the page posts calls to.
inline constexpr std::string_view kMessageHandlerName = "corvane";

// The bridge script for a window: defines the frozen `__CORVANE_SHELL__`
// object (invoke, createChannel, label). `token` is the process's secret
// that marks calls as coming from this script.
std::string bridge_script(std::string_view window_label, std::string_view token);

struct BridgeCall {
    std::string token;
    std::string command;
    nlohmann::json args;
    // Arguments whose value held an object with a key given twice.
    RepeatedKeys repeated;
};

// Reads one posted call (the message value as JSON text).
Result<BridgeCall, std::string> decode_call(std::string_view message_json);

// The reply value for an answer, as JSON text.
std::string encode_answer(const Answer& answer);

// A script that hands a batch of channel messages (channel id, JSON text) to
// the page, in order.
std::string delivery_script(const std::vector<std::pair<std::uint32_t, std::string>>& batch);

// Fills up to `length` bytes from a random source: the number filled, or -1
// with errno set (getrandom's contract).
using RandomSource = ssize_t (*)(void* bytes, std::size_t length);
ssize_t system_random(void* bytes, std::size_t length);

// A fresh random token (32 hexadecimal digits) from the source, which is
// asked again when interrupted; any other failure is the error (the system's
// text), never an endless wait.
Result<std::string, std::string> random_token(RandomSource source = system_random);

// True when the address is one of the application's own pages: the given
// scheme and host, compared exactly.
bool is_app_page(std::string_view uri, std::string_view scheme, std::string_view host);

}  // namespace corvane::shell::platform
