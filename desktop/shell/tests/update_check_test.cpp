// The release check: its outcomes and failures, tampered answers, the
// next-launch choice, skipped, postponed and mandatory releases, the version
// comparator and the background loop's timing.
#include "update_fixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvane::shell::testing {
namespace {

using up::CheckOutcome;

// Gives each test a started Updates object. Tests that shape the start themselves use UpdatesTest
// directly.
class UpdateCheck : public UpdatesTest {
protected:
    void SetUp() override {
        UpdatesTest::SetUp();
        updates = start();
        // A fatal failure in SetUp keeps the test body from running, so the tests use updates
        // without checking it again.
        ASSERT_TRUE(updates);
    }
    std::shared_ptr<up::Updates> updates;
};

TEST_F(UpdateCheck, AnAcceptedOfferIsStoredAndOpensTheUpdateWindow) {
    serve({}, updates);
    // The argument says whether the user asked for the check; false is a check that the program
    // makes by itself.
    auto outcome = check(false);
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    EXPECT_EQ(*outcome, CheckOutcome::Offered);
    EXPECT_EQ(updates->offered_version(), "0.29.0");

    auto built = app.built_windows();
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built[0].label, "updater");
    EXPECT_EQ(built[0].url, "updater?mode=offer");
    EXPECT_EQ(built[0].title, "Brindlecast — обновление");
    EXPECT_EQ(built[0].width, 560);
    EXPECT_EQ(built[0].height, 460);
    EXPECT_EQ(built[0].min_width, 480);
    EXPECT_EQ(built[0].min_height, 360);

    // The facility was built with the one endpoint, the limit and the key.
    ASSERT_EQ(facility->built.size(), 1u);
    const up::UpdaterSettings& s = facility->built[0];
    // The parts in double braces are still placeholders at this point; the channel and the
    // installation's id are already filled in.
    EXPECT_EQ(s.endpoint, "https://corvane.example/api/v1/desktop/updates?target={{target}}-{{arch}}"
                          "&current_version={{current_version}}&channel=stable&install_id=" +
                              updates->stored().install_id);
    EXPECT_EQ(s.timeout, std::chrono::seconds(30));
    EXPECT_EQ(s.current_version, "0.28.1");
    EXPECT_EQ(s.pubkey, std::string(cu::build_keys::updater_pubkey));
    EXPECT_EQ(s.install_mode, "passive");

    // A second offer while the window is open only shows and focuses it.
    serve({.version = "0.29.1"}, updates);
    // The fallback of value_or is an outcome other than the expected one, so a failed check fails
    // the comparison too. The other tests here do the same.
    EXPECT_EQ(check(false).value_or(CheckOutcome::UpToDate), CheckOutcome::Offered);
    EXPECT_EQ(updates->offered_version(), "0.29.1");
    EXPECT_EQ(app.built_windows().size(), 1u);
    // One show after two offers: building the window does not count as showing it.
    EXPECT_EQ(app.window("updater")->shows, 1);
    EXPECT_EQ(app.window("updater")->focuses, 1);
}

TEST_F(UpdateCheck, SignedOutChecksNothing) {
    auto session = app.registry.get<session::Session>();
    ASSERT_TRUE(run_task(app.runtime(), session->delete_credentials("server")).ok());
    // Even a check that the user asked for stops here, before a facility is built.
    EXPECT_EQ(check(true).value_or(CheckOutcome::Offered), CheckOutcome::NotSignedIn);
    EXPECT_TRUE(facility->built.empty());
}

TEST_F(UpdateCheck, NoReleaseIsUpToDateAndKeepsAnEarlierOffer) {
    serve({}, updates);
    ASSERT_EQ(check(false).value_or(CheckOutcome::UpToDate), CheckOutcome::Offered);
    // Without an answer the facility reports no release. The offer from the first check has to
    // outlive that.
    facility->answer.reset();
    EXPECT_EQ(check(false).value_or(CheckOutcome::Offered), CheckOutcome::UpToDate);
    EXPECT_EQ(updates->offered_version(), "0.29.0");
}

TEST_F(UpdateCheck, TamperedAnswersNeverReachTheWindow) {
    struct Case {
        const char* name;
        ReleaseSpec spec;
        const char* code;
    };
    // Each case changes one side of a release that would otherwise be offered: whom it is for, its
    // period of validity or its version. An expiry of kNow - 1 has passed by kNow, and 0.27.9 is
    // below the running 0.28.1.
    const Case cases[] = {
        {"another installation", {.install_id = "00000000-0000-4000-8000-000000000000"}, "not_for_this_installation"},
        {"expired envelope", {.issued_at = kNow - 7200, .expires_at = kNow - 1}, "expired"},
        {"downgrade", {.version = "0.27.9"}, "downgrade"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log::Capture events;
        serve(c.spec, updates);
        // Asking for the check lifts a postponement, as a later test shows, but it must not lift a
        // rejection.
        EXPECT_EQ(check(true).value_or(CheckOutcome::Offered), CheckOutcome::Rejected);
        bool warned = false;
        for (const auto& e : events.events()) {
            // Other events may be captured as well, so only the one with this message sets the
            // flag, and both its code and its level have to match.
            if (e.message == "update offer rejected") warned = e.field("code") == c.code && e.level == log::Level::Warn;
        }
        EXPECT_TRUE(warned);
        EXPECT_FALSE(updates->offered_version());
        EXPECT_TRUE(app.built_windows().empty());
    }

    // A broken envelope signature.
    nlohmann::json answer = release_answer({}, updates->stored().install_id);
    // The signature comes from the right signer but covers another text, so the answer keeps its
    // form and fails only when the signature is checked against the envelope.
    answer["corvane"]["envelope_signature"] = envelope_signer().sign("something else");
    facility->answer = answer;
    EXPECT_EQ(check(true).value_or(CheckOutcome::Offered), CheckOutcome::Rejected);
    EXPECT_FALSE(updates->offered_version());
}

TEST_F(UpdateCheck, FailuresAnswerTheirCodes) {
    {
        log::Capture events;
        facility->check_error = up::UpdaterError{up::UpdaterError::Kind::Transport, "could not connect"};
        auto outcome = check(false);
        ASSERT_FALSE(outcome.ok());
        EXPECT_EQ(outcome.error(), "network");
        EXPECT_TRUE(events.saw(log::Level::Warn, "update server unreachable"));
        // Each switch is turned back before the next step, so that the code that follows has a
        // single cause.
        facility->check_error.reset();
    }
    facility->build_fails = true;
    EXPECT_EQ(check(false).error(), "internal");
    facility->build_fails = false;

    app.has_updater = false;
    EXPECT_EQ(check(false).error(), "internal");
    app.has_updater = true;

    // The bracket of the IPv6 address is never closed, so the stored server cannot be parsed.
    store->set("server", "https://[::1");
    EXPECT_EQ(check(false).error(), "invalid_server");

    // The unparsable server is still stored, yet the code changes to key_store: the failed read
    // comes before any look at the address.
    store->fail_reads(true);
    EXPECT_EQ(check(false).error(), "key_store");
}

TEST_F(UpdateCheck, TheNextLaunchChoiceInstallsWithoutTheWindow) {
    // The lambda changes the state in place and saves it too, so that memory and file agree before
    // the check runs.
    updates->with_state([](cu::StateFile& s) {
        s.stored.on_next_launch = "0.29.0";
        return cu::save_update_state(s).ok();
    });
    serve({}, updates);
    EXPECT_EQ(check(false).value_or(CheckOutcome::UpToDate), CheckOutcome::Offered);
    EXPECT_TRUE(app.built_windows().empty());
    // The choice is used up by the check that acts on it and is gone from the saved state.
    EXPECT_FALSE(saved_state().on_next_launch);
    // The install task took the offer and ran to the end.
    EXPECT_TRUE(eventually([&] { return app.restarts.load() == 1; }));
    // Read only after the restart was seen, because the install goes on after check has returned
    // and these values could still be changing.
    EXPECT_EQ(facility->downloads, 1);
    EXPECT_FALSE(updates->offered_version());
}

TEST_F(UpdateCheck, AnotherVersionClearsTheNextLaunchChoice) {
    updates->with_state([](cu::StateFile& s) {
        s.stored.on_next_launch = "0.29.0";
        return cu::save_update_state(s).ok();
    });
    // The choice named 0.29.0 and does not carry over to 0.29.1: the window asks again, nothing is
    // downloaded and the old choice is dropped.
    serve({.version = "0.29.1"}, updates);
    EXPECT_EQ(check(false).value_or(CheckOutcome::UpToDate), CheckOutcome::Offered);
    EXPECT_EQ(app.built_windows().size(), 1u);
    EXPECT_FALSE(saved_state().on_next_launch);
    EXPECT_EQ(facility->downloads, 0);
}

TEST_F(UpdateCheck, SkippedAndRemindedReleasesArePostponedUnlessAskedOrMandatory) {
    struct Case {
        const char* name;
        std::vector<std::string> skipped;
        std::optional<std::int64_t> remind_after;
        bool mandatory;
        bool user_asked;
        CheckOutcome expected;
    };
    // A reminder time equal to the present counts as reached: kNow offers, kNow + 10 postpones.
    // The user's request lifts a skip, and a mandatory release lifts both a skip and a reminder.
    const Case cases[] = {
        {"skipped", {"0.29.0"}, std::nullopt, false, false, CheckOutcome::Postponed},
        {"skipped, asked", {"0.29.0"}, std::nullopt, false, true, CheckOutcome::Offered},
        {"reminder ahead", {}, kNow + 10, false, false, CheckOutcome::Postponed},
        {"reminder reached", {}, kNow, false, false, CheckOutcome::Offered},
        {"mandatory, skipped and reminder ahead", {"0.29.0"}, kNow + 10, true, false, CheckOutcome::Offered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one Updates object, so an offer left by an earlier case would make a
        // postponed one look offered.
        updates->with_offer([](std::optional<up::Offer>& o) { o.reset(); });
        // Both fields are set for every case, so nothing carries over from the one before. Unlike
        // the tests above, the lambda does not save the state itself.
        updates->with_state([&](cu::StateFile& s) {
            s.stored.skipped = c.skipped;
            s.stored.remind_after = c.remind_after;
            return 0;
        });
        serve({.mandatory = c.mandatory}, updates);
        EXPECT_EQ(check(c.user_asked).value_or(CheckOutcome::UpToDate), c.expected);
        EXPECT_EQ(updates->offered_version().has_value(), c.expected == CheckOutcome::Offered);
    }
}

TEST(VersionDiffers, AnyOfTheFivePartsCounts) {
    struct Case {
        const char* release;
        bool differs;
    };
    // The question is whether the release differs, not whether it is newer: 1.2.2 counts against a
    // running 1.2.3. Build metadata counts as well, although semantic versioning leaves it out of
    // precedence.
    const Case cases[] = {
        {"1.2.3", false},         {"1.2.4", true},       {"1.3.3", true},         {"2.2.3", true},
        {"1.2.2", true},          {"1.2.3-rc.1", true},  {"1.2.3+build.7", true}, {"1.2.3+build.8", true},
    };
    auto running = *cu::parse_version("1.2.3");
    for (const Case& c : cases) {
        EXPECT_EQ(up::version_differs(running, *cu::parse_version(c.release)), c.differs) << c.release;
    }
    // The same from a running version with metadata: equal metadata is no difference, missing
    // metadata is one.
    auto built = *cu::parse_version("1.2.3+build.7");
    EXPECT_FALSE(up::version_differs(built, *cu::parse_version("1.2.3+build.7")));
    EXPECT_TRUE(up::version_differs(built, *cu::parse_version("1.2.3")));
}

TEST(CheckOutcomes, TextsOfTheCommand) {
    EXPECT_EQ(up::check_outcome_text(CheckOutcome::Offered), "offered");
    EXPECT_EQ(up::check_outcome_text(CheckOutcome::UpToDate), "up_to_date");
    EXPECT_EQ(up::check_outcome_text(CheckOutcome::NotSignedIn), "not_signed_in");
    EXPECT_EQ(up::check_outcome_text(CheckOutcome::Rejected), "rejected");
    EXPECT_EQ(up::check_outcome_text(CheckOutcome::Postponed), "postponed");
}

// The loop's own timing, with every wait recorded and the third one held.
TEST_F(UpdatesTest, TheBackgroundLoopChecksAfter20SecondsThenEverySixHours) {
    auto updates_env = env();
    std::mutex m;
    std::vector<std::chrono::milliseconds> waits;
    std::vector<int> checks_before_wait;
    // The loop waits through this function, so replacing it before setup_updates gets the moved
    // environment lets the test see each wait and cut it short.
    updates_env.sleep = [&](std::chrono::milliseconds d) -> asio::awaitable<void> {
        {
            // Both locks end with this inner block. A lock held across the co_await below would
            // last for the whole wait, and the polling test needs m to see the third entry.
            std::lock_guard lock(m);
            waits.push_back(d);
            std::lock_guard f(facility->mutex);
            checks_before_wait.push_back(facility->checks);
            // With one or two entries the wait ends at once, so the loop moves on without delay.
            // The third falls through to a real timer of an hour, which keeps further waits from
            // being added while the results are compared.
            if (waits.size() < 3) co_return;
        }
        co_await up::timer_sleep(std::chrono::hours(1));
    };
    up::setup_updates(app, std::move(updates_env));
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(m);
        return waits.size() == 3;
    }));
    std::lock_guard lock(m);
    EXPECT_THAT(waits, ::testing::ElementsAre(std::chrono::milliseconds(20000), std::chrono::milliseconds(21600000),
                                              std::chrono::milliseconds(21600000)));
    // Shows the order of wait and check: none before the first wait, one before the second and two
    // before the third.
    EXPECT_THAT(checks_before_wait, ::testing::ElementsAre(0, 1, 2));
}

TEST_F(UpdatesTest, UpdateCheckCommandAnswersTheOutcomeText) {
    auto updates = start();
    ASSERT_TRUE(updates);
    TestCall call(app, "update_check", nlohmann::json::object());
    // The command returns its answer without sending it, so this coroutine passes it to the
    // invocation, which is what call.answer() waits for. The lambda is a temporary that holds the
    // captures; it lives until run_task has returned.
    run_task(app.runtime(), [&]() -> asio::awaitable<void> {
        call.invocation->answer(co_await up::update_check(*call.invocation));
    }());
    auto answer = call.answer();
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, "up_to_date");

    facility->check_error = up::UpdaterError{up::UpdaterError::Kind::Transport, "down"};
    // A new call, because a responder's promise can be fulfilled only once.
    TestCall failing(app, "update_check", nlohmann::json::object());
    run_task(app.runtime(), [&]() -> asio::awaitable<void> {
        failing.invocation->answer(co_await up::update_check(*failing.invocation));
    }());
    auto failed = failing.answer();
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(failed.value, nlohmann::json({{"code", "network"}}));
}

// An event loop of its own: posted work runs in order on one thread, and
// windows are built there only, as in the window shell.
class LoopApp : public UpdateApp {
public:
    LoopApp() : loop_([this] { run(); }) {}
    ~LoopApp() override {
        {
            // The flag changes under the lock, so the loop cannot miss it between testing its
            // condition and going to sleep.
            std::lock_guard lock(loop_mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        // Waits while the members that run() uses still exist. Work already queued is done first,
        // since run() returns only on an empty queue.
        loop_.join();
    }

    void run_on_main_thread(std::function<void()> work) override {
        {
            std::lock_guard lock(loop_mutex_);
            queue_.push_back(std::move(work));
        }
        wake_.notify_all();
    }
    Result<std::shared_ptr<platform::Window>, platform::ShellError> build_window(const WindowConfiguration& config,
                                                                                 platform::WindowHooks hooks) override {
        // A build from any other thread is an error here, so code that does not go through
        // run_on_main_thread is noticed.
        if (std::this_thread::get_id() != loop_.get_id()) {
            return fail(platform::ShellError{platform::ShellError::Kind::Window, "not on the event loop"});
        }
        // A label in use is refused, not replaced as in FakeApp, so a second build for the same
        // window shows up as a failure.
        if (get_window(config.label)) {
            return fail(platform::ShellError{platform::ShellError::Kind::Window, "a window with that label exists"});
        }
        return UpdateApp::build_window(config, std::move(hooks));
    }
    // Waits (bounded) until every posted piece of work has run.
    bool drained() {
        std::unique_lock lock(loop_mutex_);
        // An empty queue is not enough: run() takes a piece of work out before running it, and
        // busy_ covers that time. The result is false when ten seconds pass first.
        return idle_.wait_for(lock, std::chrono::seconds(10), [&] { return queue_.empty() && !busy_; });
    }

private:
    void run() {
        std::unique_lock lock(loop_mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            // The wait ends with an empty queue only when stopping_ is set, so the loop never
            // leaves queued work behind.
            if (queue_.empty()) return;
            auto work = std::move(queue_.front());
            queue_.erase(queue_.begin());
            // Set under the same lock that removed the work, so drained() cannot see an empty
            // queue with that work unfinished.
            busy_ = true;
            // The work runs without the lock, so it may post more work itself; the mutex is not
            // recursive.
            lock.unlock();
            work();
            lock.lock();
            busy_ = false;
            idle_.notify_all();
        }
    }

    std::mutex loop_mutex_;
    std::condition_variable wake_, idle_;
    std::vector<std::function<void()>> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    // Declared last, so that the mutex, the conditions, the queue and the flags exist before the
    // new thread enters run().
    std::thread loop_;
};

TEST(UpdateWindow, OpensFromSeveralWorkersAtOnceShowOneWindowAndNeverFail) {
    LoopApp app;
    log::Capture events;
    std::vector<std::thread> workers;
    for (int i = 0; i < 8; ++i) workers.emplace_back([&] { up::open_update_window(app, "offer"); });
    // After the joins no worker can post any more, so drained() cannot return in a gap between two
    // of them.
    for (auto& w : workers) w.join();
    ASSERT_TRUE(app.drained());
    // Eight opens give one build, by whichever piece of work ran first; the other seven must find
    // that window, which is the count checked at the end.
    ASSERT_EQ(app.built_windows().size(), 1u);
    EXPECT_EQ(app.built_windows()[0].url, "updater?mode=offer");
    EXPECT_FALSE(events.saw(log::Level::Warn, "the update window could not open"));
    // The later ones found it and showed it.
    EXPECT_EQ(app.window("updater")->shows.load(), 7);
}

}  // namespace
}  // namespace corvane::shell::testing
