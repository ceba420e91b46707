#pragma once
// The command bridge as the window shell sees it: one call of a named command
// with a JSON object of arguments, answered exactly once with a JSON value
// (success) or a rejection value (a command error record or a plain text);
// channels that carry messages back to the calling page; and the readers of
// arguments and shared state with the window shell's call-error texts.
#include "corvane/result.hpp"
#include "platform/registry.hpp"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::shell::platform {

class App;

// What a call answers: a JSON value on success, or the rejection value.
// Objects keep the order in which their members were written, so records
// reach the page with their members in the order the record gives them.
struct Answer {
    bool ok = true;
    nlohmann::ordered_json value;

    static Answer success(nlohmann::ordered_json value = nullptr) { return {true, std::move(value)}; }
    // A plain-text rejection written by the window shell (a call error).
    static Answer text(std::string message) { return {false, nlohmann::ordered_json(std::move(message))}; }
    // Any other rejection value, such as a command error record.
    static Answer rejection(nlohmann::ordered_json value) { return {false, std::move(value)}; }
};

// A failure found before or instead of a command body: the page receives the
// text itself as the rejection value.
struct CallError {
    std::string text;
    operator Answer() const { return Answer::text(text); }
};

// Answers one call. The first answer wins; later ones are ignored.
class Responder {
public:
    virtual ~Responder() = default;
    void answer(Answer answer) {
        if (answered_.exchange(true)) return;
        deliver(std::move(answer));
    }
    bool answered() const { return answered_.load(); }

protected:
    // Hands the answer to the page; may be called on any thread.
    virtual void deliver(Answer answer) = 0;

private:
    std::atomic<bool> answered_{false};
};

// A channel to a callback that the calling page registered.
class Channel {
public:
    virtual ~Channel() = default;
    virtual std::uint32_t id() const = 0;
    // Sends one message (JSON text). False when no page listens any more.
    virtual bool send(std::string json_text) = 0;
};

// Makes channels that lead to the page that made a call.
class ChannelFactory {
public:
    virtual ~ChannelFactory() = default;
    virtual std::shared_ptr<Channel> channel(std::uint32_t id) = 0;
};

// The text form of a channel argument: "__CHANNEL__:" and the id in decimal
// (at least one digit, one optional leading "+", at most 4294967295).
std::optional<std::uint32_t> parse_channel_ref(std::string_view text);

// The window shell's plain call-error texts.
std::string not_found_text(std::string_view command);
std::string not_allowed_text(std::string_view command);
std::string state_not_managed_text(std::string_view key, std::string_view command);
std::string missing_key_text(std::string_view key, std::string_view command);
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);
std::string invalid_channel_text(std::string_view value);

// Describes a JSON value the way the reasons of argument errors quote it
// ("integer `-1`", "string \"7\"", ...).
std::string describe_json(const nlohmann::json& value);

// Arguments whose value held an object with a key given twice: the argument
// key, and the first such key found inside its value. The JSON reader keeps
// only the last of a repeated key, so the call's reader notes them.
using RepeatedKeys = std::map<std::string, std::string, std::less<>>;

// The reason of the argument error for an argument in RepeatedKeys.
std::string repeated_key_reason(std::string_view key);

// One command call as the window shell delivers it to the command handler.
class Invocation {
public:
    Invocation(App& app, std::string command, nlohmann::json args, std::string window_label,
               std::shared_ptr<Responder> responder, std::shared_ptr<ChannelFactory> channels,
               RepeatedKeys repeated = {});

    App& app() const { return *app_; }
    const std::string& command() const { return command_; }
    const nlohmann::json& args() const { return args_; }
    // The label of the window whose page made the call.
    const std::string& window_label() const { return window_label_; }

    void answer(Answer answer) { responder_->answer(std::move(answer)); }
    bool answered() const { return responder_->answered(); }

    // Shared state by type; `key` is the parameter name that the error text quotes.
    template <class T>
    Result<std::shared_ptr<T>, CallError> state(std::string_view key) const {
        if (auto value = registry().get<T>()) return value;
        return fail(state_not_managed(key));
    }
    CallError state_not_managed(std::string_view key) const;

    // Argument readers; a missing key or a value of the wrong type gives the
    // "invalid args" text for that key.
    Result<std::string, CallError> string_arg(std::string_view key) const;
    Result<bool, CallError> bool_arg(std::string_view key) const;
    Result<std::uint64_t, CallError> u64_arg(std::string_view key) const;
    // A `ChannelRef` text, turned into a channel to the calling page.
    Result<std::shared_ptr<Channel>, CallError> channel_arg(std::string_view key) const;
    // The raw value of a present key (for record arguments read by their owner).
    // A value that held an object with a key given twice cannot be read.
    Result<const nlohmann::json*, CallError> json_arg(std::string_view key) const;
    // The "invalid args" text for a key with the given reason.
    CallError invalid_arg(std::string_view key, std::string_view reason) const;

private:
    const StateRegistry& registry() const;
    const nlohmann::json* find(std::string_view key) const;

    App* app_;
    std::string command_;
    nlohmann::json args_;
    std::string window_label_;
    std::shared_ptr<Responder> responder_;
    std::shared_ptr<ChannelFactory> channels_;
    RepeatedKeys repeated_;
};

}  // namespace corvane::shell::platform
