/*
 * Drives the commands by name through invoke_handler with a fake app and checks the answers, word
 * for word where they are error texts. A call becomes an invocation, usually through TestCall, and
 * its answer is read from a responder that another thread may fill, so the tests wait for it.
 * State such as Downloads or the Session has to be registered before a command that needs it, or
 * the command answers with a state error. The name matcher and the command table are tested
 * without an app, while the repeated-key and load tests start from JSON text and pass it through
 * decode_call first.
 */
#include "commands.hpp"
#include "downloads/mod.hpp"
#include "corvane/session/session.hpp"
#include "corvane/session/store.hpp"
#include "fake_app.hpp"
#include "platform/bridge.hpp"

#include <gtest/gtest.h>

#include <set>

namespace corvane::shell {
namespace {

using namespace std::string_literals;
using platform::Answer;
using testing::FakeApp;
using testing::TestCall;

// The expected names, written out by hand so that the matcher and the command table can both be
// checked against them. A new command has to be added here, and the count of 17 in the next test
// raised with it.
const std::vector<std::string> kAllNames = {
    "stored_server",  "sign_in",         "sign_out",       "api_request",     "open_link",       "watch_downloads",
    "reveal_download", "update_check",   "update_details", "update_progress", "update_install",  "update_later",
    "update_skip",    "update_next_launch", "update_dismiss", "update_activity", "update_healthy",
};

TEST(CommandMatching, EveryCommandMatchesItsOwnNameAndTableEntry) {
    std::set<Command> seen;
    for (const std::string& name : kAllNames) {
        auto command = match_command(name);
        ASSERT_TRUE(command) << name;
        EXPECT_EQ(command_info(*command).name, name);
        seen.insert(*command);
    }
    // Two names that matched the same Command would collapse in the set and leave fewer than 17.
    EXPECT_EQ(seen.size(), 17u);
}

TEST(CommandMatching, NearMissesAreUnknown) {
    for (const std::string& name : kAllNames) {
        std::string upper = name;
        // This arithmetic holds because the listed names begin and end with a lowercase ASCII
        // letter: 's' - 'a' + 'A' gives 'S'. A digit or underscore in that place would turn into
        // an unrelated byte.
        upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
        std::string last_upper = name;
        last_upper.back() = static_cast<char>(last_upper.back() - 'a' + 'A');
        // The s suffix on "\0" matters: as a plain C string it would count as empty, the name
        // would stay unchanged, and a valid name would be offered as a miss. A new command whose
        // name equals another one less its first or last character would also break this list.
        for (const std::string& miss : {upper, last_upper, name + " ", " " + name, name.substr(0, name.size() - 1),
                                        name + "\0"s, name.substr(1)}) {
            EXPECT_FALSE(match_command(miss)) << "`" << miss << "`";
        }
    }
}

TEST(CommandMatching, LengthsWithoutCommandsAreUnknown) {
    // None of the listed names has one of these lengths. They run from 7 (sign_in) to 18
    // (update_next_launch) with gaps at 10, 16 and 17, so a new command of such a length means
    // changing this list.
    for (std::size_t length : {0, 1, 6, 10, 16, 17, 19, 40}) {
        EXPECT_FALSE(match_command(std::string(length, 'x'))) << length;
        // A known name's prefix padded to that length still does not match.
        EXPECT_FALSE(match_command(std::string("update_details_xxxxxxxxxxxxxxxxxxxxxxxxxx").substr(0, length)));
    }
}

TEST(CommandTable, KindsAndWindowsFollowTheTable) {
    // Names outside this set must be marked async; update_check is one of them, despite its
    // prefix.
    const std::set<std::string> sync = {"update_details",     "update_progress", "update_install",
                                        "update_later",       "update_skip",     "update_next_launch",
                                        "update_dismiss",     "update_activity", "update_healthy"};
    // Not the same set as above: update_activity and update_healthy are synchronous too, but
    // belong to the main window.
    const std::set<std::string> updater = {"update_details", "update_progress",    "update_install", "update_later",
                                           "update_skip",    "update_next_launch", "update_dismiss"};
    for (const CommandInfo& info : command_table()) {
        std::string name(info.name);
        EXPECT_EQ(info.async, !sync.count(name)) << name;
        EXPECT_EQ(info.window, updater.count(name) ? "updater" : "main") << name;
    }
}

class Dispatch : public ::testing::Test {
protected:
    // Downloads is the one state registered here. Tests below rely on that: download commands find
    // their register, while session and update commands run into their state error.
    void SetUp() override { app.registry.manage_value<Downloads>(); }

    // Sends one command and waits for its answer, whichever thread gives it. The name has to be a
    // known one, since an unknown name is left unanswered and there would be nothing to wait for.
    Answer call(const std::string& command, nlohmann::json args = nlohmann::json::object()) {
        TestCall c(app, command, std::move(args));
        EXPECT_TRUE(invoke_handler(app, c.invocation));
        return c.answer();
    }

    FakeApp app;
};

TEST_F(Dispatch, UnknownNameIsLeftUnansweredForTheShell) {
    TestCall c(app, "Sign_in", nlohmann::json::object());
    // False tells the caller that the call was not taken. The invocation stays open, so the caller
    // can still give the answer.
    EXPECT_FALSE(invoke_handler(app, c.invocation));
    EXPECT_FALSE(c.invocation->answered());
}

TEST_F(Dispatch, CommandsWithoutTheirStateAnswerStateNotManaged) {
    // No Session and no Updates are registered.
    for (const std::string& name : kAllNames) {
        // Names the state the command asks for. open_link, watch_downloads and reveal_download
        // match neither group, keep an empty key and are skipped.
        std::string key;
        if (name == "stored_server" || name == "sign_in" || name == "sign_out" || name == "api_request") key = "session";
        if (name.rfind("update_", 0) == 0) key = "updates";
        if (key.empty()) continue;
        Answer a = call(name);
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.value, "state not managed for field `" + key + "` on command `" + name +
                               "`. You must call `.manage()` before using this command");
    }
}

TEST_F(Dispatch, DownloadsWithoutRegisterAnswerStateNotManaged) {
    // A fresh app, because the fixture's own already has its Downloads.
    FakeApp bare;
    TestCall c(bare, "reveal_download", {{"id", "oops"}});
    ASSERT_TRUE(invoke_handler(bare, c.invocation));
    // The state is looked up before the argument is read.
    EXPECT_EQ(c.answer().value,
              "state not managed for field `downloads` on command `reveal_download`. You must call `.manage()` "
              "before using this command");
}

TEST_F(Dispatch, ArgumentErrorsOfRevealDownload) {
    struct Case {
        nlohmann::json args;
        std::string text;
    };
    const std::string head = "invalid args `id` for command `reveal_download`: ";
    // The offending value is quoted as it came. -1 is reported as a wrong value but 1.5 as a wrong
    // type, the string "7" is not converted to a number, and keys are case-sensitive, so ID leaves
    // id missing.
    const std::vector<Case> cases = {
        {nlohmann::json::object(), head + "command reveal_download missing required key id"},
        {{{"id", -1}}, head + "invalid value: integer `-1`, expected u64"},
        {{{"id", 1.5}}, head + "invalid type: floating point `1.5`, expected u64"},
        {{{"id", "7"}}, head + "invalid type: string \"7\", expected u64"},
        {{{"id", nullptr}}, head + "invalid type: null, expected u64"},
        {{{"ID", 7}}, head + "command reveal_download missing required key id"},
    };
    for (const Case& c : cases) {
        Answer a = call("reveal_download", c.args);
        EXPECT_FALSE(a.ok);
        EXPECT_EQ(a.value, c.text) << c.args.dump();
    }
}

TEST_F(Dispatch, RevealDownloadOfAnUnknownIdIsNotFound) {
    Answer a = call("reveal_download", {{"id", 7}});
    EXPECT_FALSE(a.ok);
    // A failure of the command itself carries an object with a code, unlike the argument errors
    // above, which are plain text.
    EXPECT_EQ(a.value, nlohmann::json({{"code", "not_found"}}));
}

TEST_F(Dispatch, OpenLinkArgumentAndPolicy) {
    EXPECT_EQ(call("open_link").value,
              "invalid args `url` for command `open_link`: command open_link missing required key url");
    EXPECT_EQ(call("open_link", {{"url", 5}}).value,
              "invalid args `url` for command `open_link`: invalid type: integer `5`, expected a string");
    EXPECT_EQ(call("open_link", {{"url", "file:///etc/passwd"}}).value, nlohmann::json({{"code", "refused"}}));
    Answer ok = call("open_link", {{"url", "https://example.com/a b"}});
    EXPECT_TRUE(ok.ok);
    EXPECT_TRUE(ok.value.is_null());
    // A single entry after the calls above: neither the argument errors nor the refused file: link
    // reached the opener. The accepted link arrives with its space encoded as %20.
    ASSERT_EQ(app.opened.size(), 1u);
    EXPECT_EQ(app.opened[0], "https://example.com/a%20b");
}

TEST_F(Dispatch, WatchDownloadsChannelForms) {
    struct Case {
        nlohmann::json value;
        std::optional<std::uint32_t> id;  // none: refused
        std::string text;
    };
    // The tail of the error text. Its first backtick closes the quotation that each case opens
    // before the offending value.
    const std::string invalid = "`, expected a string in the `__CHANNEL__:ID` format";
    // The part after the prefix is read as an unsigned 32-bit decimal. One plus sign and leading
    // zeros pass, so "007" gives 7; 4294967295 is the largest id and 4294967296 is refused, as are
    // a minus sign, a second plus and a trailing space. A value that is no string at all fails
    // earlier, as an ordinary argument error.
    const std::vector<Case> cases = {
        {"__CHANNEL__:7", 7, ""},
        {"__CHANNEL__:+7", 7, ""},
        {"__CHANNEL__:4294967295", 4294967295u, ""},
        {"__CHANNEL__:007", 7, ""},
        {"__CHANNEL__:", std::nullopt, "invalid channel value `__CHANNEL__:" + invalid},
        {"__CHANNEL__:+", std::nullopt, "invalid channel value `__CHANNEL__:+" + invalid},
        {"__CHANNEL__:-7", std::nullopt, "invalid channel value `__CHANNEL__:-7" + invalid},
        {"__CHANNEL__:++7", std::nullopt, "invalid channel value `__CHANNEL__:++7" + invalid},
        {"__CHANNEL__:4294967296", std::nullopt, "invalid channel value `__CHANNEL__:4294967296" + invalid},
        {"__CHANNEL__:7 ", std::nullopt, "invalid channel value `__CHANNEL__:7 " + invalid},
        {"__channel__:7", std::nullopt, "invalid channel value `__channel__:7" + invalid},
        {"7", std::nullopt, "invalid channel value `7" + invalid},
        {7, std::nullopt,
         "invalid args `onSaved` for command `watch_downloads`: invalid type: integer `7`, expected a string"},
    };
    for (const Case& c : cases) {
        TestCall tc(app, "watch_downloads", {{"onSaved", c.value}});
        ASSERT_TRUE(invoke_handler(app, tc.invocation));
        Answer a = tc.answer();
        if (c.id) {
            EXPECT_TRUE(a.ok) << c.value.dump();
            EXPECT_TRUE(a.value.is_null());
            // An accepted value makes exactly one channel, under the parsed id; a refused one must
            // make none.
            ASSERT_EQ(tc.channels->made().size(), 1u);
            EXPECT_EQ(tc.channels->made()[0]->id(), *c.id);
        } else {
            EXPECT_FALSE(a.ok);
            EXPECT_EQ(a.value, c.text) << c.value.dump();
            EXPECT_TRUE(tc.channels->made().empty());
        }
    }
    EXPECT_EQ(call("watch_downloads").value,
              "invalid args `onSaved` for command `watch_downloads`: command watch_downloads missing required key "
              "onSaved");
}

TEST_F(Dispatch, AsynchronousCommandsRunOnWorkersAndSynchronousOnTheCaller) {
    // No download 1 is recorded, so this ends as not found. That does not matter here, because the
    // thread that answers is what counts.
    TestCall async_call(app, "reveal_download", {{"id", 1}});
    ASSERT_TRUE(invoke_handler(app, async_call.invocation));
    // Wait first: the answering thread is known only once the answer has been given.
    async_call.answer();
    EXPECT_NE(async_call.responder->thread(), std::this_thread::get_id());

    TestCall sync_call(app, "update_progress", nlohmann::json::object());
    ASSERT_TRUE(invoke_handler(app, sync_call.invocation));
    // No wait is needed, because the answer is already there when invoke_handler returns.
    EXPECT_TRUE(sync_call.invocation->answered());
    EXPECT_EQ(sync_call.responder->thread(), std::this_thread::get_id());

    // The synchronous commands that may write "updates.json" (and wait for
    // the disk) answer from the blocking pool; the others on the caller.
    const std::set<std::string> writing = {"update_install", "update_later", "update_skip", "update_next_launch",
                                           "update_healthy"};
    for (const CommandInfo& info : command_table()) {
        if (info.async) continue;
        std::string name(info.name);
        SCOPED_TRACE(name);
        TestCall c(app, name, nlohmann::json::object(), std::string(info.window));
        ASSERT_TRUE(invoke_handler(app, c.invocation));
        c.answer();
        // With no Updates registered these answers are state errors, yet for the writing commands
        // even the error must come from another thread.
        EXPECT_EQ(c.responder->thread() != std::this_thread::get_id(), writing.count(name) == 1);
    }
}

// A file manager that takes its time: show_in_folder waits until released.
class SlowFileManagerApp : public FakeApp {
public:
    // Reports through entered that the command has arrived, then blocks its thread until the test
    // sets release. Both promises work once, so an app of this type can serve a single reveal: a
    // second set_value would throw.
    Result<void, std::string> show_in_folder(const std::filesystem::path& file) override {
        entered.set_value();
        release.get_future().wait();
        return FakeApp::show_in_folder(file);
    }
    std::promise<void> entered;
    std::promise<void> release;
};

TEST(DispatchConcurrency, ASlowCommandHoldsUpNeitherLaterTasksNorSynchronousCommands) {
    SlowFileManagerApp app;
    app.registry.manage_value<Downloads>();
    platform::DownloadEvent saved;
    saved.path = "/home/user/Downloads/a.pdf";
    saved.success = true;
    // The first recorded download gets id 1, which the slow call asks for.
    record_download(app, saved);

    TestCall slow(app, "reveal_download", {{"id", 1}});
    ASSERT_TRUE(invoke_handler(app, slow.invocation));
    auto slow_answer = slow.responder->future();
    // Go on only when the worker is inside show_in_folder; otherwise the calls below might finish
    // before the slow one had started and prove nothing. The time limit turns a hang into a
    // failure.
    ASSERT_EQ(app.entered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

    // Answered while the first call is still running.
    TestCall link(app, "open_link", {{"url", "https://example.com/"}});
    ASSERT_TRUE(invoke_handler(app, link.invocation));
    EXPECT_TRUE(link.answer().ok);
    TestCall sync(app, "update_progress", nlohmann::json::object());
    ASSERT_TRUE(invoke_handler(app, sync.invocation));
    EXPECT_TRUE(sync.invocation->answered());
    // A wait of zero only asks whether the answer is there. The timeout shows that both other
    // calls were answered while this one was still blocked.
    EXPECT_EQ(slow_answer.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

    // Nothing else lets show_in_folder return, so this has to come before the wait for the slow
    // answer.
    app.release.set_value();
    ASSERT_EQ(slow_answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    platform::Answer answer = slow_answer.get();
    EXPECT_TRUE(answer.ok);
    EXPECT_TRUE(answer.value.is_null());
    EXPECT_EQ(app.shown, (std::vector<std::filesystem::path>{"/home/user/Downloads/a.pdf"}));
}

TEST_F(Dispatch, ArgumentsThatAreNotAnObjectReadAsMissingKeys) {
    // An array has no keys, and its 7 is not taken as the first argument by position.
    EXPECT_EQ(call("reveal_download", nlohmann::json::array({7})).value,
              "invalid args `id` for command `reveal_download`: command reveal_download missing required key id");
}


// An ApiRequest with a key given twice cannot be read; the shell answers the
// argument error before the session is asked. Without a stored server a
// readable request gets the session's own 401, so nothing leaves the machine.
TEST(DispatchArguments, AnApiRequestWithARepeatedKeyIsUnreadable) {
    FakeApp app;
    auto client = session::HttpClient::build();
    ASSERT_TRUE(client.ok());
    // Needed by the refused cases as well: without a registered session they would end in the
    // state error instead of the argument error under test.
    app.registry.manage(std::make_shared<session::Session>(app.runtime(), std::make_unique<session::MemoryStore>(),
                                                           std::move(*client)));
    struct Case {
        const char* request;
        std::optional<std::string> error;  // none: read, and answered by the session
    };
    // A repetition counts whatever the key or its values: if_match is refused although one of its
    // two values is null, and extra although the first, accepted request does without it.
    const Case cases[] = {
        {R"({"method":"GET","path":"/api/v1/tickets"})", std::nullopt},
        {R"({"method":"GET","path":"/api/v1/tickets","method":"DELETE"})",
         "invalid args `request` for command `api_request`: duplicate field `method`"},
        {R"({"path":"/api/v1/tickets","method":"GET","path":"/api/v1/other"})",
         "invalid args `request` for command `api_request`: duplicate field `path`"},
        {R"({"method":"POST","path":"/api/v1/tickets","body":"{}","if_match":null,"if_match":"\"v1\""})",
         "invalid args `request` for command `api_request`: duplicate field `if_match`"},
        {R"({"method":"GET","path":"/api/v1/tickets","extra":1,"extra":2})",
         "invalid args `request` for command `api_request`: duplicate field `extra`"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        // Joined as text, because a nlohmann::json object holds one value per key and would lose
        // the repetition before decode_call could note it.
        std::string args = std::string(R"({"request":)") + c.request + "}";
        nlohmann::json message = {{"token", "t"}, {"command", "api_request"}, {"args", args}};
        auto decoded = platform::decode_call(message.dump());
        ASSERT_TRUE(decoded);
        auto responder = std::make_shared<testing::PromiseResponder>();
        // The repeated keys are passed beside the arguments. The parsed arguments no longer show
        // them, so without this list the requests would read as well formed.
        auto call = std::make_shared<platform::Invocation>(app, decoded->command, std::move(decoded->args), "main",
                                                           responder, std::make_shared<testing::FakeChannels>(),
                                                           std::move(decoded->repeated));
        auto answered = responder->future();
        ASSERT_TRUE(invoke_handler(app, call));
        ASSERT_EQ(answered.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        Answer a = answered.get();
        if (c.error) {
            EXPECT_FALSE(a.ok);
            EXPECT_EQ(a.value, *c.error);
        } else {
            EXPECT_TRUE(a.ok);
            // The 401 arrives inside a successful answer: an HTTP status is a result for the page
            // and not a failure of the command.
            EXPECT_EQ(a.value["status"], 401);
        }
    }
}

}  // namespace
}  // namespace corvane::shell

namespace corvane::shell {
namespace {

// Arguments as large and as deep as a page can make them: 10 MB of text and
// 40,000 levels of nesting, read from the page's JSON text and dispatched.
// Each is answered (refused or as an argument error) and nothing else
// happens; run under AddressSanitizer this is the bridge's load test.
TEST(DispatchLoads, HugeAndDeeplyNestedArgumentsAreAnswered) {
    FakeApp app;
    app.registry.manage_value<Downloads>();
    auto client = session::HttpClient::build();
    ASSERT_TRUE(client.ok());
    app.registry.manage(std::make_shared<session::Session>(app.runtime(), std::make_unique<session::MemoryStore>(),
                                                           std::move(*client)));
    // The brackets balance, so this is valid JSON and has to get through decode_call. The strain
    // lies in the depth, which can exhaust the stack of code that recurses once per level.
    std::string deep(40'000, '[');
    deep += std::string(40'000, ']');
    std::string deep_object;
    // With two levels instead of 40,000 these steps would give {"a":{"a":1}}.
    for (int i = 0; i < 40'000; ++i) deep_object += R"({"a":)";
    deep_object += "1" + std::string(40'000, '}');
    struct Case {
        std::string command;
        std::string args;
        bool ok;
    };
    // The long link is well formed and goes on to the link policy. The nested values stand where a
    // number, a request, a text body or a channel string is expected, so those calls end as
    // argument errors.
    const std::vector<Case> cases = {
        {"open_link", R"({"url":"https://example.com/)" + std::string(10'000'000, 'a') + R"("})", true},
        {"reveal_download", R"({"id":)" + deep + "}", false},
        {"api_request", R"({"request":)" + deep_object + "}", false},
        {"api_request", R"({"request":{"method":"POST","path":"/api/v1/x","body":)" + deep + "}}", false},
        {"watch_downloads", R"({"onSaved":)" + deep + "}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        nlohmann::json message = {{"token", "t"}, {"command", c.command}, {"args", c.args}};
        auto decoded = platform::decode_call(message.dump());
        ASSERT_TRUE(decoded);
        auto responder = std::make_shared<testing::PromiseResponder>();
        auto call = std::make_shared<platform::Invocation>(app, decoded->command, std::move(decoded->args), "main",
                                                           responder, std::make_shared<testing::FakeChannels>(),
                                                           std::move(decoded->repeated));
        ASSERT_TRUE(invoke_handler(app, call));
        auto future = responder->future();
        ASSERT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        platform::Answer answer = future.get();
        if (c.command == "open_link") {
            // Too long to be a link: refused, and nothing opened.
            EXPECT_EQ(answer.value, nlohmann::json({{"code", "refused"}}));
        } else {
            EXPECT_FALSE(answer.ok);
            // The dump is cut to 200 characters so that a failure cannot flood the log if the
            // answer repeats its input.
            EXPECT_TRUE(answer.value.is_string()) << answer.value.dump().substr(0, 200);
        }
    }
    // Checked once after the loop, so it covers every case.
    EXPECT_TRUE(app.opened.empty());
}

}  // namespace
}  // namespace corvane::shell
