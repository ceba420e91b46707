/*
 * Carries messages between a page and the shell as text. bridge_script fills the template with the
 * window's label and the process token; the page's calls come in through decode_call, answers go
 * out through encode_answer, and channel messages go out through delivery_script, which calls the
 * deliver function the template installed. decode_call checks the shape of a call and leaves
 * judging its token to the caller. Both halves must agree on field names, so change them together.
 */
#include "platform/bridge.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include <array>
#include <cstdio>
#include <memory>
#include <set>
#include <vector>

namespace corvane::shell::platform {

namespace {

// Does nothing in a subframe, without the message handler, or where the object already exists. The
// message function, JSON.parse and JSON.stringify are captured at the start, so a page that
// replaces them later doesn't change the bridge. Ids run from 1 to 4294967295 and then start at 1
// again, so they fit the shell's 32-bit ids and are never 0. In deliver, a callback that throws is
// logged and the rest of the batch still runs.
constexpr std::string_view kBridgeTemplate = R"JS((function () {
  "use strict";
  if (window.top !== window) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers.corvane;
  if (!handler || Object.prototype.hasOwnProperty.call(globalThis, "__CORVANE_SHELL__")) return;
  var post = handler.postMessage.bind(handler);
  var TOKEN = @TOKEN@;
  var LABEL = @LABEL@;
  var parse = JSON.parse;
  var stringify = JSON.stringify;
  var callbacks = new Map();
  var nextId = 1;

  function invoke(command, args) {
    var text;
    try {
      text = stringify(args === undefined || args === null ? {} : args);
    } catch (e) {
      return Promise.reject(String(e && e.message ? e.message : e));
    }
    return post({ token: TOKEN, command: String(command), args: text }).then(function (reply) {
      var answer = parse(reply);
      if (answer.ok) return answer.value;
      throw answer.value;
    });
  }

  function createChannel(onMessage) {
    if (typeof onMessage !== "function") throw new TypeError("createChannel needs a function");
    var id = nextId;
    nextId = nextId >= 4294967295 ? 1 : nextId + 1;
    callbacks.set(id, onMessage);
    return Object.freeze({
      id: id,
      toJSON: function () { return "__CHANNEL__:" + id; }
    });
  }

  function deliver(batch) {
    for (var i = 0; i < batch.length; i++) {
      var callback = callbacks.get(batch[i][0]);
      if (!callback) continue;
      try {
        callback(parse(batch[i][1]));
      } catch (e) {
        console.error(e);
      }
    }
  }

  Object.defineProperty(globalThis, "__CORVANE_SHELL__", {
    value: Object.freeze({ invoke: invoke, createChannel: createChannel, label: LABEL }),
    writable: false, configurable: false, enumerable: false
  });
  Object.defineProperty(globalThis, "__CORVANE_SHELL_DELIVER__", {
    value: deliver, writable: false, configurable: false, enumerable: false
  });
})();
)JS";

// Makes a JavaScript string literal of any text. Non-ASCII characters are escaped, and invalid
// UTF-8 is replaced because the default handling would throw.
std::string js_string(std::string_view text) {
    return nlohmann::json(std::string(text)).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

void replace_all(std::string& text, std::string_view from, const std::string& to) {
    // The search resumes behind the inserted text, so a replacement that contains the placeholder
    // can't loop forever.
    for (std::size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
}

// Follows the reader through the arguments and notes, per argument, the
// first key given twice in an object inside its value. A key repeated in the
// arguments object itself replaces the earlier value, and with it what was
// noted for that value.
class RepeatedKeyFinder {
public:
    explicit RepeatedKeyFinder(RepeatedKeys& out) : out_(&out), frames_(std::make_shared<std::vector<Frame>>()) {}

    // For {"a":{"x":1,"x":2}} the key "a" arrives at depth 1 and becomes the current argument; the
    // second "x" at depth 2 fails to insert, so "x" is noted under "a". Later repeats in the same
    // argument leave that first note in place. Arguments that aren't an object at the top are
    // passed over. Returning true keeps every parsed value.
    bool operator()(int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) const {
        using E = nlohmann::json::parse_event_t;
        std::vector<Frame>& frames = *frames_;
        switch (event) {
        case E::object_start: frames.push_back({true, {}}); break;
        case E::array_start: frames.push_back({false, {}}); break;
        case E::object_end:
        case E::array_end:
            if (!frames.empty()) frames.pop_back();
            break;
        case E::key: {
            if (frames.empty() || !frames.front().object || !frames.back().object) break;
            const auto& key = parsed.get_ref<const std::string&>();
            if (frames.size() == 1) {
                *argument_ = key;
                out_->erase(key);
            } else if (!frames.back().keys.insert(key).second) {
                out_->try_emplace(*argument_, key);
            }
            break;
        }
        case E::value: break;
        }
        return true;
    }

private:
    struct Frame {
        bool object;
        std::set<std::string, std::less<>> keys;
    };
    RepeatedKeys* out_;
    // The reader copies its callback; the copies share the walk.
    std::shared_ptr<std::vector<Frame>> frames_;
    // Shared for the same reason as frames_: a key seen by one copy of the callback must be known
    // to the others.
    std::shared_ptr<std::string> argument_ = std::make_shared<std::string>();
};

}  // namespace

std::string bridge_script(std::string_view window_label, std::string_view token) {
    std::string script(kBridgeTemplate);
    replace_all(script, "@TOKEN@", js_string(token));
    // The label goes in last, so a label that contains the token's placeholder isn't filled with
    // the token.
    replace_all(script, "@LABEL@", js_string(window_label));
    return script;
}

Result<BridgeCall, std::string> decode_call(std::string_view message_json) {
    nlohmann::json message = nlohmann::json::parse(message_json, nullptr, false);
    // A text that isn't JSON yields a discarded value, which is no object either, so both cases
    // fail here without an exception.
    if (!message.is_object()) return fail(std::string("the call is not an object"));
    auto token = message.find("token");
    auto command = message.find("command");
    auto args = message.find("args");
    if (token == message.end() || !token->is_string() || command == message.end() || !command->is_string() ||
        args == message.end() || !args->is_string()) {
        return fail(std::string("the call lacks its token, command or arguments"));
    }
    RepeatedKeys repeated;
    // The arguments are JSON inside a JSON string and need this second parse, which is also where
    // repeated keys can still be seen; the finished object keeps one value per key.
    nlohmann::json parsed =
        nlohmann::json::parse(args->get_ref<const std::string&>(), RepeatedKeyFinder(repeated), false);
    if (parsed.is_discarded()) return fail(std::string("the call's arguments are not JSON"));
    return BridgeCall{token->get<std::string>(), command->get<std::string>(), std::move(parsed), std::move(repeated)};
}

std::string encode_answer(const Answer& answer) {
    nlohmann::ordered_json reply = {{"ok", answer.ok}, {"value", answer.value}};
    return reply.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string delivery_script(const std::vector<std::pair<std::uint32_t, std::string>>& batch) {
    std::string script = "globalThis.__CORVANE_SHELL_DELIVER__&&globalThis.__CORVANE_SHELL_DELIVER__([";
    bool first = true;
    for (const auto& [id, text] : batch) {
        if (!first) script += ',';
        first = false;
        script += '[';
        script += std::to_string(id);
        script += ',';
        // The message is JSON text already and is quoted once more, because deliver parses it
        // again: id 7 with {"n":1} becomes [7,"{\"n\":1}"].
        script += js_string(text);
        script += ']';
    }
    script += "]);";
    return script;
}

ssize_t system_random(void* bytes, std::size_t length) { return getrandom(bytes, length, 0); }

Result<std::string, std::string> random_token(RandomSource source) {
    std::array<unsigned char, 16> bytes{};
    std::size_t filled = 0;
    // A source may fill fewer bytes than asked, so the loop goes on behind those already filled;
    // zero bytes count as failure.
    while (filled < bytes.size()) {
        ssize_t n = source(bytes.data() + filled, bytes.size() - filled);
        if (n > 0) {
            filled += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return fail(std::string(n < 0 ? std::strerror(errno) : "the random source gave no bytes"));
        }
    }
    std::string hex;
    hex.reserve(32);
    static constexpr char kDigits[] = "0123456789abcdef";
    for (unsigned char b : bytes) {
        // High half first: byte 0xa3 gives "a3".
        hex += kDigits[b >> 4];
        hex += kDigits[b & 15];
    }
    return hex;
}

bool is_app_page(std::string_view uri, std::string_view scheme, std::string_view host) {
    // scheme "://" host, then the end, "/", "?" or "#".
    if (uri.size() < scheme.size() + 3 + host.size()) return false;
    // The length check above keeps these substr calls within the text, as substr throws for a
    // start beyond the end.
    if (uri.substr(0, scheme.size()) != scheme || uri.substr(scheme.size(), 3) != "://") return false;
    std::string_view rest = uri.substr(scheme.size() + 3);
    if (rest.substr(0, host.size()) != host) return false;
    rest.remove_prefix(host.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace corvane::shell::platform
