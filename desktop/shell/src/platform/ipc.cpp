/*
 * Reads the arguments of one page call and words the errors the page gets back. The typed readers
 * go through json_arg, which looks the key up with find and refuses values noted as holding a
 * repeated key, before they check the JSON type themselves. Failures come back as a CallError
 * built from the text functions; nothing here answers the call, which is left to the caller.
 */
#include "platform/ipc.hpp"

#include "platform/app.hpp"

#include <charconv>

namespace corvane::shell::platform {

namespace {
constexpr std::string_view kChannelPrefix = "__CHANNEL__:";
}

std::optional<std::uint32_t> parse_channel_ref(std::string_view text) {
    if (text.substr(0, kChannelPrefix.size()) != kChannelPrefix) return std::nullopt;
    std::string_view digits = text.substr(kChannelPrefix.size());
    // from_chars accepts no leading plus, so one is removed here: "__CHANNEL__:+7" gives 7, while
    // "__CHANNEL__:++7" fails in the digit loop.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::uint32_t id = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
    // Digits alone can still be too large: 4294967296 does not fit 32 bits, so from_chars reports
    // it as out of range and the text is refused instead of wrapping.
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return id;
}

std::string not_found_text(std::string_view command) {
    return "Command " + std::string(command) + " not found";
}

std::string not_allowed_text(std::string_view command) { return acl_refusal(command); }

std::string state_not_managed_text(std::string_view key, std::string_view command) {
    return "state not managed for field `" + std::string(key) + "` on command `" + std::string(command) +
           "`. You must call `.manage()` before using this command";
}

std::string missing_key_text(std::string_view key, std::string_view command) {
    return "command " + std::string(command) + " missing required key " + std::string(key);
}

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " +
           std::string(reason);
}

std::string invalid_channel_text(std::string_view value) {
    return "invalid channel value `" + std::string(value) + "`, expected a string in the `__CHANNEL__:ID` format";
}

std::string describe_json(const nlohmann::json& value) {
    using T = nlohmann::json::value_t;
    switch (value.type()) {
    case T::null: return "null";
    case T::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case T::number_integer:
    case T::number_unsigned: return "integer `" + value.dump() + "`";
    case T::number_float: return "floating point `" + value.dump() + "`";
    case T::string: return "string " + value.dump();
    case T::array: return "sequence";
    case T::object: return "map";
    default: return "value";
    }
}

namespace {
std::string type_reason(const nlohmann::json& value, std::string_view expected) {
    return "invalid type: " + describe_json(value) + ", expected " + std::string(expected);
}
}  // namespace

std::string repeated_key_reason(std::string_view key) { return "duplicate field `" + std::string(key) + "`"; }

// The app is kept as a plain pointer without ownership, so it must outlive this object.
Invocation::Invocation(App& app, std::string command, nlohmann::json args, std::string window_label,
                       std::shared_ptr<Responder> responder, std::shared_ptr<ChannelFactory> channels,
                       RepeatedKeys repeated)
    : app_(&app),
      command_(std::move(command)),
      args_(std::move(args)),
      window_label_(std::move(window_label)),
      responder_(std::move(responder)),
      channels_(std::move(channels)),
      repeated_(std::move(repeated)) {}

const StateRegistry& Invocation::registry() const { return app_->state(); }

CallError Invocation::state_not_managed(std::string_view key) const {
    return {state_not_managed_text(key, command_)};
}

CallError Invocation::invalid_arg(std::string_view key, std::string_view reason) const {
    return {invalid_args_text(key, command_, reason)};
}

const nlohmann::json* Invocation::find(std::string_view key) const {
    // Arguments that are not an object hold no keys, so every lookup then reports its key as
    // missing.
    if (!args_.is_object()) return nullptr;
    auto it = args_.find(key);
    return it == args_.end() ? nullptr : &*it;
}

// The returned pointer leads into args_ and is valid only while this object lives. A key given as
// null counts as present, so string_arg and its siblings report a wrong type for it, not a missing
// key.
Result<const nlohmann::json*, CallError> Invocation::json_arg(std::string_view key) const {
    const nlohmann::json* value = find(key);
    // The missing-key text becomes the reason inside the outer text: key path of command open
    // gives "invalid args `path` for command `open`: command open missing required key path".
    if (!value) return fail(invalid_arg(key, missing_key_text(key, command_)));
    // The map is keyed by argument and holds the inner key, so {"a":1,"a":2} passed as cfg is
    // refused under cfg with "duplicate field `a`".
    if (auto repeated = repeated_.find(key); repeated != repeated_.end()) {
        return fail(invalid_arg(key, repeated_key_reason(repeated->second)));
    }
    return value;
}

Result<std::string, CallError> Invocation::string_arg(std::string_view key) const {
    auto value = json_arg(key);
    if (!value) return fail(std::move(value).error());
    if (!(*value)->is_string()) return fail(invalid_arg(key, type_reason(**value, "a string")));
    return (*value)->get<std::string>();
}

Result<bool, CallError> Invocation::bool_arg(std::string_view key) const {
    auto value = json_arg(key);
    if (!value) return fail(std::move(value).error());
    if (!(*value)->is_boolean()) return fail(invalid_arg(key, type_reason(**value, "a boolean")));
    return (*value)->get<bool>();
}

Result<std::uint64_t, CallError> Invocation::u64_arg(std::string_view key) const {
    auto value = json_arg(key);
    if (!value) return fail(std::move(value).error());
    const nlohmann::json& v = **value;
    // Tested first because is_number_integer is true for unsigned values too, and those above the
    // int64 maximum would not survive the signed read below.
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    if (v.is_number_integer()) {
        auto signed_value = v.get<std::int64_t>();
        if (signed_value >= 0) return static_cast<std::uint64_t>(signed_value);
        // Only negatives get here, so -1 reads "invalid value: integer `-1`, expected u64". A
        // float such as 3.0 gets the type error below, even though it is whole.
        return fail(invalid_arg(key, "invalid value: " + describe_json(v) + ", expected u64"));
    }
    return fail(invalid_arg(key, type_reason(v, "u64")));
}

Result<std::shared_ptr<Channel>, CallError> Invocation::channel_arg(std::string_view key) const {
    auto value = json_arg(key);
    if (!value) return fail(std::move(value).error());
    const nlohmann::json& v = **value;
    if (!v.is_string()) return fail(invalid_arg(key, type_reason(v, "a string")));
    const auto& text = v.get_ref<const std::string&>();
    auto id = parse_channel_ref(text);
    // A malformed reference is reported with the channel text alone, without the "invalid args"
    // wrapper that a non-string value gets.
    if (!id) return fail(CallError{invalid_channel_text(text)});
    return channels_->channel(*id);
}

}  // namespace corvane::shell::platform
