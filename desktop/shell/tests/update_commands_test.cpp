// The nine synchronous update commands: their answers, the state they change
// and what they leave alone when saving fails.
#include "commands.hpp"
#include "platform/bridge.hpp"
#include "update_fixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvane::shell::testing {
namespace {

using nlohmann::json;
// Answers keep their members in the order written; expected records are read
// the same way, so comparing them checks the order too.
using ojson = nlohmann::ordered_json;

// Runs the command bodies against updates started by the shared fixture. A test stores an offer
// through a real check, calls commands by name, then compares three views: the answer, the state
// in memory (updates->stored()) and the state read back with saved_state(). The number of window
// closes shows whether a command considered itself done.
class UpdateCommands : public UpdatesTest {
protected:
    void SetUp() override {
        UpdatesTest::SetUp();
        updates = start();
        // A fatal failure in SetUp keeps the test body from running, so the tests may use updates
        // without checking it for null.
        ASSERT_TRUE(updates);
    }

    // Runs a synchronous command body as the dispatcher would.
    platform::Answer call(const std::string& command, json args = json::object()) {
        using Body = platform::Answer (*)(platform::Invocation&);
        // The map is built once and holds plain function pointers. update_check is absent because
        // it is a coroutine and does not fit this signature. A mistyped name makes at() throw,
        // which fails the test instead of passing unnoticed.
        static const std::map<std::string, Body> bodies = {
            {"update_details", up::update_details},   {"update_progress", up::update_progress},
            {"update_install", up::update_install},   {"update_later", up::update_later},
            {"update_skip", up::update_skip},         {"update_next_launch", up::update_next_launch},
            {"update_dismiss", up::update_dismiss},   {"update_activity", up::update_activity},
            {"update_healthy", up::update_healthy},
        };
        // The call stays a local here because the body only borrows its invocation, which must
        // live until the body returns.
        TestCall c(app, command, std::move(args), "updater");
        return bodies.at(command)(*c.invocation);
    }
    static json code(const char* c) { return json{{"code", c}}; }

    // An accepted offer stored by a check that the user asked for (the window opens).
    void offer(ReleaseSpec spec = {}) {
        // The ASSERT below leaves only this helper, not the calling test. Its value_or turns a
        // check without an outcome into UpToDate, so that fails the comparison as well.
        serve(spec, updates);
        ASSERT_EQ(check(true).value_or(up::CheckOutcome::UpToDate), up::CheckOutcome::Offered);
    }
    // Counts every close since the window was added. Zero also comes back when there is no window,
    // so a zero shows that a command left the window open only where an earlier step opened one.
    int window_closes() {
        auto w = app.window("updater");
        return w ? w->closes.load() : 0;
    }

    std::shared_ptr<up::Updates> updates;
};

TEST_F(UpdateCommands, DetailsBeforeAnyCheckAndWithAnOffer) {
    auto before = call("update_details", {{"language", "en"}});
    ASSERT_TRUE(before.ok);
    // With nothing stored, the optional members are present as null and not left out, so the page
    // can rely on the same keys before and after a check.
    EXPECT_EQ(before.value, ojson::parse(R"({"current":"0.28.1","offer":null,"installed":null,"returned_from":null,)"
                                        R"("progress":{"state":"idle","downloaded":0,"total":null,"error":null}})"));
    EXPECT_EQ(call("update_progress").value, ojson::parse(R"({"state":"idle","downloaded":0,"total":null,"error":null})"));
    // The records are written in their key order.
    EXPECT_EQ(updates->details("0.28.1", "en").dump(),
              R"({"current":"0.28.1","offer":null,"installed":null,"returned_from":null,)"
              R"("progress":{"state":"idle","downloaded":0,"total":null,"error":null}})");

    offer({.mandatory = true});
    auto german = call("update_details", {{"language", "de"}});
    EXPECT_EQ(german.value["offer"], ojson::parse(R"({"version":"0.29.0","channel":"stable",)"
                                                 R"("released_at":"2025-12-30T10:00:00Z","mandatory":true,)"
                                                 R"("rollback":false,"size":17,)"
                                                 R"("notes":{"new":["Schnellere Listen"],"fixed":[],"security":[]}})"));
    EXPECT_EQ(updates->details("0.28.1", "de")["offer"].dump(),
              R"({"version":"0.29.0","channel":"stable","released_at":"2025-12-30T10:00:00Z","mandatory":true,)"
              R"("rollback":false,"size":17,"notes":{"new":["Schnellere Listen"],"fixed":[],"security":[]}})");
    // A language without notes falls back to English.
    EXPECT_EQ(call("update_details", {{"language", "ru"}}).value["offer"]["notes"],
              ojson::parse(R"({"new":["Faster lists"],"fixed":[],"security":[]})"));
    // The details change nothing.
    EXPECT_EQ(updates->offered_version(), "0.29.0");

    // No notes at all: three empty lists.
    updates->with_offer([](std::optional<up::Offer>& o) { o.reset(); });
    // The offer was cleared just above and the next one carries another version, so these notes
    // cannot be left over from the first offer. The empty notes object must still give all three
    // lists.
    offer({.version = "0.29.1", .notes = json::object()});
    EXPECT_EQ(call("update_details", {{"language", "en"}}).value["offer"]["notes"],
              ojson::parse(R"({"new":[],"fixed":[],"security":[]})"));

    // The argument is read after the state.
    auto missing = call("update_details");
    // A bad argument is a failed answer with plain text, unlike the refusals elsewhere in these
    // tests, which carry an object with a code.
    EXPECT_FALSE(missing.ok);
    EXPECT_THAT(missing.value.get<std::string>(), ::testing::StartsWith("invalid args `language` for command"));
}

// What the page receives is the bridge's text of the answer: the records keep
// their members in their own order all the way there.
TEST_F(UpdateCommands, AnswersReachThePageWithTheirMembersInRecordOrder) {
    offer();
    const std::string progress = R"({"state":"idle","downloaded":0,"total":null,"error":null})";
    // The session passes this body on as text, not as an object. That is why the expected answer
    // below runs it through json(...).dump(), which adds the outer quotes and escapes the inner
    // ones.
    const std::string problem = R"({"type":"about:blank","title":"Unauthorized","status":401,"code":"unauthenticated"})";
    struct Case {
        std::string command;
        json args;
        std::string label;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"update_progress", json::object(), "updater", R"({"ok":true,"value":)" + progress + "}"},
        {"update_details", {{"language", "de"}}, "updater",
         R"({"ok":true,"value":{"current":"0.28.1","offer":{"version":"0.29.0","channel":"stable",)"
         R"("released_at":"2025-12-30T10:00:00Z","mandatory":false,"rollback":false,"size":17,)"
         R"("notes":{"new":["Schnellere Listen"],"fixed":[],"security":[]}},"installed":null,)"
         R"("returned_from":null,"progress":)" + progress + "}}"},
        // No refresh token is stored: the session answers its own 401 and sends nothing.
        {"api_request", {{"request", {{"path", "/api/v1/tickets"}, {"method", "GET"}}}}, "main",
         R"({"ok":true,"value":{"status":401,"body":)" + json(problem).dump() +
             R"(,"body_base64":null,"content_type":null,"retry_after":null}})"},
    };
    for (const Case& c : cases) {
        TestCall call(app, c.command, c.args, c.label);
        // This goes through invoke_handler and not the fixture's call(), because api_request is
        // not in that map and the path up to the encoded text is what is tested. The local named
        // call hides the helper inside this loop.
        ASSERT_TRUE(invoke_handler(app, call.invocation)) << c.command;
        EXPECT_EQ(platform::encode_answer(call.answer()), c.text) << c.command;
    }
}

TEST_F(UpdateCommands, InstallTakesTheOfferOnce) {
    EXPECT_EQ(call("update_install").value, code("no_update"));
    offer();
    // Hold the task in its download until the second call has answered.
    std::promise<void> release_download;
    // A shared future can be copied, so the lambda holding it can be copied too, which
    // std::function requires. A plain future could not be captured that way.
    auto held = release_download.get_future().share();
    // The wait is bounded, so a test that stops early delays the download task by ten seconds at
    // most instead of blocking it for good.
    facility->after_piece = [held] { held.wait_for(std::chrono::seconds(10)); };

    // The answer is an immediate null while the download is still held: install only starts the
    // task, and later results show in the progress and the restart.
    auto first = call("update_install");
    EXPECT_TRUE(first.ok);
    EXPECT_EQ(first.value, nullptr);
    // The offer is taken before the command answers. That is what makes the second install, the
    // skip and the next-launch request all find no_update while the first download is still
    // running.
    EXPECT_FALSE(updates->offered_version());
    EXPECT_EQ(call("update_install").value, code("no_update"));
    EXPECT_EQ(call("update_skip").value, code("no_update"));
    EXPECT_EQ(call("update_next_launch").value, code("no_update"));
    // The version being installed is already saved while the download is held, so the record does
    // not depend on the download finishing.
    EXPECT_EQ(saved_state().installing->version, "0.29.0");
    release_download.set_value();
    EXPECT_TRUE(eventually([&] { return app.restarts.load() == 1; }));
    // The single download confirms that the refused second call did not start a task of its own.
    EXPECT_EQ(facility->downloads, 1);
}

TEST_F(UpdateCommands, LaterSetsTheReminderUnlessMandatory) {
    // Without an Offer the reminder is set all the same.
    auto later = call("update_later");
    EXPECT_TRUE(later.ok);
    EXPECT_EQ(saved_state().remind_after, kNow + 14400);

    offer({.mandatory = true});
    // The clock moves so that a wrong write would show: a reminder set now would be kNow + 14500,
    // while the value checked below is still kNow + 14400 from the first call.
    now = kNow + 100;
    EXPECT_EQ(call("update_later").value, code("mandatory"));
    EXPECT_EQ(call("update_skip").value, code("mandatory"));
    EXPECT_EQ(saved_state().remind_after, kNow + 14400);
    EXPECT_TRUE(saved_state().skipped.empty());
    // A refusal leaves the window open; only the accepted request further down closes it.
    EXPECT_EQ(window_closes(), 0);

    // A mandatory release may still be taken at the next launch.
    EXPECT_TRUE(call("update_next_launch").ok);
    EXPECT_EQ(saved_state().on_next_launch, "0.29.0");
    EXPECT_EQ(window_closes(), 1);
    // Unlike install, choosing the next launch keeps the offer in memory.
    EXPECT_EQ(updates->offered_version(), "0.29.0");
}

TEST_F(UpdateCommands, SkipAddsTheVersionOnceAndKeepsTheOffer) {
    EXPECT_EQ(call("update_skip").value, code("no_update"));
    offer();
    EXPECT_TRUE(call("update_skip").ok);
    // The second skip succeeds because the first one left the offer in place. The version is still
    // listed once, but the window is asked to close both times.
    EXPECT_TRUE(call("update_skip").ok);
    EXPECT_THAT(saved_state().skipped, ::testing::ElementsAre("0.29.0"));
    EXPECT_EQ(window_closes(), 2);
    EXPECT_EQ(updates->offered_version(), "0.29.0");
}

TEST_F(UpdateCommands, FailedSavesAnswerInternalAndKeepTheValueInMemory) {
    offer();
    // The file is broken only after the offer is stored, so the check itself can still save and
    // the failures below come from the commands alone.
    break_state_file();
    EXPECT_EQ(call("update_later").value, code("internal"));
    // The new value is read from memory because the save failed. The change is made before saving
    // and is not rolled back when the save fails, so the code internal does not mean that nothing
    // changed.
    EXPECT_EQ(updates->stored().remind_after, kNow + 14400);
    EXPECT_EQ(call("update_skip").value, code("internal"));
    EXPECT_THAT(updates->stored().skipped, ::testing::ElementsAre("0.29.0"));
    EXPECT_EQ(call("update_next_launch").value, code("internal"));
    EXPECT_EQ(updates->stored().on_next_launch, "0.29.0");
    // None of the three failed commands closes the window: closing comes only after a successful
    // save.
    EXPECT_EQ(window_closes(), 0);
}

TEST_F(UpdateCommands, DismissClearsTheReportAndClosesTheWindow) {
    // Nothing to dismiss: only the window closes (when there is one).
    EXPECT_TRUE(call("update_dismiss").ok);
    // The reports are put straight into memory, without running an installation, so this test
    // covers only how they are cleared.
    updates->with_installed([](std::optional<cu::Verified>& i) {
        i = cu::Verified{};
        i->version = "0.28.1";
    });
    updates->with_returned_from([](std::optional<std::string>& r) { r = "0.29.0"; });
    // The window is added after the first dismiss, so the single close counted below belongs to
    // the second one.
    app.add_window("updater");
    auto before = saved_state();
    EXPECT_TRUE(call("update_dismiss").ok);
    auto details = call("update_details", {{"language", "en"}}).value;
    EXPECT_EQ(details["installed"], nullptr);
    EXPECT_EQ(details["returned_from"], nullptr);
    EXPECT_EQ(window_closes(), 1);
    // Both reports live only in memory, so dismissing them must leave the saved state exactly as
    // it was.
    EXPECT_EQ(saved_state(), before);
}

TEST_F(UpdateCommands, ActivitySetsTheBusyFlag) {
    EXPECT_TRUE(call("update_activity", {{"busy", true}}).ok);
    EXPECT_TRUE(updates->busy());
    EXPECT_TRUE(call("update_activity", {{"busy", false}}).ok);
    EXPECT_FALSE(updates->busy());
    // A string is refused and not read as a truth value; the page has to send a real boolean.
    auto wrong = call("update_activity", {{"busy", "yes"}});
    EXPECT_FALSE(wrong.ok);
    EXPECT_THAT(wrong.value.get<std::string>(), ::testing::StartsWith("invalid args `busy` for command `update_activity`"));
}

TEST_F(UpdateCommands, HealthyEndsATrialAndRemovesTheKeptInstaller) {
    keep_kit("0.28.0", "kept 0.28.0");
    // No trial of this version: nothing is removed.
    EXPECT_TRUE(call("update_healthy").ok);
    EXPECT_TRUE(std::filesystem::exists(*up::rollback_dir(app)));

    // The trial names the running version, 0.28.1, which is what makes the next call count as its
    // success. It is saved as well, so the later check of the saved state proves that it was
    // removed there.
    updates->with_state([](cu::StateFile& s) {
        s.stored.trial = cu::Trial{"0.28.1", "0.28.0", 1};
        return cu::save_update_state(s).ok();
    });
    log::Capture events;
    EXPECT_TRUE(call("update_healthy").ok);
    EXPECT_TRUE(events.saw(log::Level::Info, "the new version is healthy"));
    EXPECT_FALSE(saved_state().trial);
    EXPECT_FALSE(std::filesystem::exists(*up::rollback_dir(app)));

    // A failed save: null all the same, a warning, and the kit stays.
    keep_kit("0.28.0", "kept 0.28.0");
    // This time the trial is set in memory without saving, and the file is broken afterwards.
    // Removing the kit has to wait for a successful save; otherwise a trial still on record could
    // be left without the installer to return to.
    updates->with_state([](cu::StateFile& s) { s.stored.trial = cu::Trial{"0.28.1", "0.28.0", 1}; });
    break_state_file();
    EXPECT_TRUE(call("update_healthy").ok);
    EXPECT_TRUE(events.saw(log::Level::Warn, "health could not be noted"));
    EXPECT_TRUE(std::filesystem::exists(*up::rollback_dir(app)));
}

// Uses the base fixture because UpdateCommands requires start() to succeed, and here it must fail.
TEST_F(UpdatesTest, WithoutUpdatesEveryCommandAnswersStateNotManaged) {
    // The data folder cannot be resolved: updates are off.
    app.data_dir.reset();
    log::Capture events;
    EXPECT_FALSE(start());
    EXPECT_TRUE(events.saw(log::Level::Warn, "updates are off"));
    for (const char* command : {"update_progress", "update_install", "update_dismiss", "update_healthy"}) {
        TestCall c(app, command, json::object());
        platform::Answer answer = std::string(command) == "update_progress" ? up::update_progress(*c.invocation)
                                  : std::string(command) == "update_install" ? up::update_install(*c.invocation)
                                  : std::string(command) == "update_dismiss" ? up::update_dismiss(*c.invocation)
                                                                             : up::update_healthy(*c.invocation);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.value, "state not managed for field `updates` on command `" + std::string(command) +
                                    "`. You must call `.manage()` before using this command");
    }
    // The state is looked up before the arguments are read.
    for (const char* command : {"update_details", "update_activity"}) {
        // Both commands need an argument and get none. Reading arguments first would give an
        // invalid args answer, so the state message proves the order.
        TestCall c(app, command, json::object());
        platform::Answer answer = std::string(command) == "update_details" ? up::update_details(*c.invocation)
                                                                           : up::update_activity(*c.invocation);
        EXPECT_EQ(answer.value, "state not managed for field `updates` on command `" + std::string(command) +
                                    "`. You must call `.manage()` before using this command");
    }
    // update_check looks it up inside its own task, with the same answer.
    TestCall check(app, "update_check", json::object());
    // The lambda captures by reference and is a temporary. That works because run_task finishes
    // the coroutine within this same statement, before the lambda is destroyed.
    run_task(app.runtime(), [&]() -> asio::awaitable<void> {
        check.invocation->answer(co_await up::update_check(*check.invocation));
    }());
    auto answer = check.answer();
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "state not managed for field `updates` on command `update_check`. You must call "
                            "`.manage()` before using this command");
}

}  // namespace
}  // namespace corvane::shell::testing
