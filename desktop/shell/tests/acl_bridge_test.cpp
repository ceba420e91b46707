/*
 * Exercises the layer between page script and shell commands: the check of which window may call
 * which command, the decoding of a call's JSON text, the wrapping of answers and messages for
 * script, the drawing of the token and the test for the app's own pages. The functions are called
 * directly with literal input and mostly compared with exact text, so a change in the wire format
 * shows up here. The fake random sources share one global counter, which has to be zeroed before a
 * counted draw.
 */
#include "commands.hpp"
#include "context/context.hpp"
#include "platform/bridge.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace corvane::shell::platform {
namespace {

// The grants of the built context name exactly the commands of the table,
// each for the one window the table gives it.
TEST(Acl, ContextGrantsMatchTheCommandTable) {
    auto context = build_context();
    ASSERT_TRUE(context);
    // The loop below shows that each table entry is granted; the equal count is what rules out a
    // grant beyond the table.
    EXPECT_EQ(context->grants.size(), command_table().size());
    for (const CommandInfo& info : command_table()) {
        std::string other = info.window == "main" ? "updater" : "main";
        EXPECT_TRUE(shell::command_allowed(*context, info.name, info.window, true)) << info.name;
        EXPECT_FALSE(shell::command_allowed(*context, info.name, other, true)) << info.name;
        // A remote page (or a call without the bridge's token) never passes.
        EXPECT_FALSE(shell::command_allowed(*context, info.name, info.window, false)) << info.name;
    }
    for (const char* name : {"Sign_in", "sign_in ", "plugin:process|exit", "fetch_channel_data", ""}) {
        EXPECT_FALSE(shell::command_allowed(*context, name, "main", true)) << name;
    }
    // A label that merely begins with a granted one is refused, so labels are compared whole and
    // not by prefix.
    EXPECT_FALSE(shell::command_allowed(*context, "sign_in", "main2", true));
}

TEST(Acl, RefusalTexts) {
    EXPECT_EQ(not_allowed_text("update_details"), "Command update_details not allowed by ACL");
    EXPECT_EQ(not_found_text("foo"), "Command foo not found");
}

TEST(Bridge, DecodesCallsFromTheScript) {
    // The arguments travel as JSON text inside a JSON string, so they are parsed twice: the
    // message yields the string, and the string yields the object compared below.
    auto call = decode_call(R"({"token":"t","command":"open_link","args":"{\"url\":\"https://x.example/\"}"})");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->token, "t");
    EXPECT_EQ(call->command, "open_link");
    EXPECT_EQ(call->args, nlohmann::json({{"url", "https://x.example/"}}));
    // Rejected in turn: text that is not JSON, JSON that is not an object, no token, a numeric
    // command, args as an object instead of text, and args text that does not parse.
    for (const char* bad : {"", "null", "[]", R"({"command":"x","args":"{}"})", R"({"token":"t","command":1,"args":"{}"})",
                            R"({"token":"t","command":"x","args":{}})", R"({"token":"t","command":"x","args":"{"})"}) {
        EXPECT_FALSE(decode_call(bad)) << bad;
    }
}

TEST(Bridge, NotesArgumentsWhoseObjectsRepeatAKey) {
    struct Case {
        const char* args;
        // Pairs an argument's name with a key repeated somewhere beneath it. One key per argument
        // is noted: the second case repeats both path and body, and expects path alone.
        RepeatedKeys repeated;
    };
    const Case cases[] = {
        {R"({"request":{"method":"GET","path":"/api/v1/a","method":"POST"}})", {{"request", "method"}}},
        {R"({"request":{"path":"/api/v1/a","path":"/api/v1/b","body":null,"body":null}})", {{"request", "path"}}},
        // Deeper down and inside lists too.
        {R"({"request":{"a":{"x":1,"x":2}},"other":[{"k":1},{"y":1,"y":1}]})", {{"request", "x"}, {"other", "y"}}},
        // The same key in different objects is no repetition.
        {R"({"request":{"method":"GET","inner":{"method":"GET"}},"method":"GET"})", {}},
        // An argument given twice replaces the earlier value, and what was noted for it.
        {R"({"request":{"path":"a","path":"b"},"request":{"path":"c"}})", {}},
        {R"({"request":{"path":"c"},"request":{"path":"a","path":"b"}})", {{"request", "path"}}},
        // Arguments as a list name no argument.
        {R"([{"path":"a","path":"b"}])", {}},
    };
    for (const Case& c : cases) {
        nlohmann::json message = {{"token", "t"}, {"command", "api_request"}, {"args", c.args}};
        auto call = decode_call(message.dump());
        ASSERT_TRUE(call) << c.args;
        EXPECT_EQ(call->repeated, c.repeated) << c.args;
    }
}

TEST(Bridge, AnswersAreWrapped) {
    EXPECT_EQ(encode_answer(Answer::success()), R"({"ok":true,"value":null})");
    EXPECT_EQ(encode_answer(Answer::rejection({{"code", "refused"}})), R"({"ok":false,"value":{"code":"refused"}})");
    EXPECT_EQ(encode_answer(Answer::text("Command x not found")), R"({"ok":false,"value":"Command x not found"})");
}

TEST(Bridge, DeliveryScriptCarriesEachMessageAsAStringLiteral) {
    std::string script = delivery_script({{7, R"({"id":1,"name":"a</script>\u2028.txt","success":true})"}, {8, "null"}});
    EXPECT_NE(script.find(R"([7,"{\"id\":1,\"name\":\"a</script>\\u2028.txt\",\"success\":true}"])"), std::string::npos)
        << script;
    EXPECT_NE(script.find(R"([8,"null"])"), std::string::npos);
    // A raw U+2028 inside a message is escaped too.
    std::string raw = delivery_script({{1, "\"\xE2\x80\xA8\""}});
    EXPECT_EQ(raw.find("\xE2\x80\xA8"), std::string::npos);
}

TEST(Bridge, ScriptQuotesLabelAndToken) {
    std::string script = bridge_script("main\"x", "abc");
    EXPECT_NE(script.find(R"(var LABEL = "main\"x";)"), std::string::npos);
    EXPECT_NE(script.find(R"(var TOKEN = "abc";)"), std::string::npos);
    ASSERT_TRUE(random_token().ok());
    // Sixteen random bytes, written as two hex digits each.
    EXPECT_EQ(random_token()->size(), 32u);
    EXPECT_NE(*random_token(), *random_token());
}

// Random sources that fail in their own way, one call after another.
int source_calls = 0;
// Fails once with EINTR, then hands out at most seven bytes, so the reader must both retry and
// carry on after a short read.
ssize_t interrupted_once(void* bytes, std::size_t length) {
    if (source_calls++ == 0) {
        errno = EINTR;
        return -1;
    }
    std::memset(bytes, 0xAB, length < 7 ? length : 7);  // a few bytes at a time
    return length < 7 ? static_cast<ssize_t>(length) : 7;
}
ssize_t broken(void*, std::size_t) {
    ++source_calls;
    errno = ENOSYS;
    return -1;
}
// Zero bytes without an error; a reader that took this for progress would loop forever.
ssize_t empty(void*, std::size_t) {
    ++source_calls;
    return 0;
}

TEST(Bridge, RandomTokenRetriesAnInterruptionAndFailsOnAnythingElse) {
    source_calls = 0;
    auto token = random_token(interrupted_once);
    ASSERT_TRUE(token.ok());
    EXPECT_EQ(*token, "abababababababababababababababab");
    EXPECT_EQ(source_calls, 4);  // the interruption, then 7 + 7 + 2 bytes

    for (RandomSource source : {broken, empty}) {
        source_calls = 0;
        auto failed = random_token(source);
        ASSERT_FALSE(failed.ok());
        EXPECT_FALSE(failed.error().empty());
        EXPECT_EQ(source_calls, 1);
    }
    source_calls = 0;
    // The error text comes from the errno that the source left behind.
    EXPECT_EQ(random_token(broken).error(), std::strerror(ENOSYS));
}

TEST(Bridge, AppPagesAreTheSchemeAndHostExactly) {
    for (const char* uri : {"corvane://localhost/index.html", "corvane://localhost", "corvane://localhost/?a",
                            "corvane://localhost#x", "corvane://localhost/updater?mode=offer"}) {
        EXPECT_TRUE(is_app_page(uri, "corvane", "localhost")) << uri;
    }
    // Each strays in one way: another scheme, a host that only begins with localhost, another
    // host, no double slash, a port, user information, no host at all, and empty text.
    for (const char* uri : {"https://localhost/index.html", "corvane://localhost.evil.example/", "corvane://other/",
                            "corvane:localhost/", "corvane://localhost:80/", "corvane://user@localhost/",
                            "about:blank", ""}) {
        EXPECT_FALSE(is_app_page(uri, "corvane", "localhost")) << uri;
    }
}

}  // namespace
}  // namespace corvane::shell::platform
