// The install task with a scripted facility, counted sleeps and a scripted
// roll-back server: download progress, the wait for the page's pending
// changes, the before-update hook, the roll-back kit, the trial, the install
// and the failure path.
#include "update_fixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvane::shell::testing {
namespace {

using std::chrono::milliseconds;

class InstallTask : public UpdatesTest {
protected:
    // Each step needs the one before: start() needs the session, serve() needs the install id of
    // the started Updates, and the check needs the answer. Each test therefore begins with 0.29.0
    // on offer and nothing downloaded.
    void SetUp() override {
        UpdatesTest::SetUp();
        app.add_window("main");
        updates = start();
        ASSERT_TRUE(updates);
        serve({}, updates);
        // A failed check is read as UpToDate, so an error and a missing offer both stop the set-up
        // here.
        ASSERT_EQ(check(true).value_or(up::CheckOutcome::UpToDate), up::CheckOutcome::Offered);
        // Runs on the run time's thread after each piece, hence the mutex. A test that sets its
        // own after_piece loses this recording.
        facility->after_piece = [this] {
            std::lock_guard lock(seen_mutex);
            seen.push_back(updates->progress());
        };
    }

    // Starts the installation and waits until it restarted the program or failed.
    void install() {
        // start_install only begins the task, so the result has to be awaited. An earlier restart
        // would end the wait at once, so a test that installs again after a success sets the
        // counter back to 0 first.
        up::start_install(app, updates);
        ASSERT_TRUE(eventually([&] { return app.restarts.load() > 0 || updates->progress().state == "failed"; }));
    }
    // True after exactly one attempt, also when restart() reported a failure; a second restart
    // makes it false.
    bool restarted() const { return app.restarts.load() == 1; }
    std::vector<milliseconds> looks() {
        std::vector<milliseconds> out;
        for (auto d : slept()) {
            // Keeps the half-second waits between two looks at the busy flag and leaves out the
            // 300 ms pause after the window's hook.
            if (d == milliseconds(500)) out.push_back(d);
        }
        return out;
    }
    std::vector<std::string> main_scripts() {
        // Needs the "main" window to be there still, since the pointer is used unchecked.
        auto w = app.window("main");
        std::lock_guard lock(w->mutex);
        return w->scripts;
    }

    std::shared_ptr<up::Updates> updates;
    std::mutex seen_mutex;
    std::vector<up::UpdateProgress> seen;
};

TEST_F(InstallTask, DownloadsWaitsForIdleKeepsTheKitBeginsTheTrialAndInstalls) {
    // The page is busy for 20 looks (10 seconds), then clear.
    updates->set_busy(true);
    std::vector<std::string> states_while_waiting;
    // Called by the installing task in place of each short wait. The lists it fills are read only
    // after install() has returned.
    on_sleep = [&](milliseconds d) {
        if (d != milliseconds(500)) return;
        states_while_waiting.push_back(updates->progress().state);
        // The flag is cleared during the 20th wait, so the 21st look finds the page clear and no
        // further wait follows.
        if (states_while_waiting.size() == 20) updates->set_busy(false);
    };
    install();
    ASSERT_TRUE(restarted()) << updates->progress().state << " " << updates->progress().error.value_or("");

    // Progress per piece, with the announced size.
    {
        std::lock_guard lock(seen_mutex);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0], (up::UpdateProgress{"downloading", 5, kInstaller.size(), std::nullopt}));
        EXPECT_EQ(seen[1], (up::UpdateProgress{"downloading", kInstaller.size(), kInstaller.size(), std::nullopt}));
    }
    EXPECT_EQ(states_while_waiting, std::vector<std::string>(20, "waiting"));
    // Twenty looks of half a second, then the hook's pause.
    std::vector<milliseconds> expected(20, milliseconds(500));
    // The position matters as much as the value: the script runs after the page has become clear,
    // so its pause must come last.
    expected.push_back(milliseconds(300));
    EXPECT_EQ(slept(), expected);
    EXPECT_THAT(main_scripts(), ::testing::ElementsAre("globalThis.__corvaneBeforeUpdate?.()"));

    // The kit of the running version, fetched without a session and verified.
    EXPECT_THAT(kit_requests,
                ::testing::ElementsAre("https://corvane.example/api/v1/desktop/releases/0.28.1/linux-x86_64/package"));
    auto kit = up::rollback_installer_paths(app, "0.28.1");
    ASSERT_TRUE(kit.ok());
    EXPECT_EQ(kit->installer.filename(), "Corvane-0.28.1-setup");
    EXPECT_EQ(read_file(kit->installer), "kept 0.28.1");
    EXPECT_EQ(read_file(kit->signature), minisign_signature("kept 0.28.1", "Corvane-0.28.1-setup"));
    // Comparing bytes shows what was stored; this shows that the program's own check would accept
    // the kit in a later roll-back.
    EXPECT_TRUE(up::verify_kept_installer(std::string(cu::build_keys::updater_pubkey), *kit).ok());

    // The trial, then the installer's bytes.
    auto stored = saved_state();
    // Read back from the disk, because the restarted program can learn of the trial only from
    // there.
    ASSERT_TRUE(stored.trial);
    EXPECT_EQ(*stored.trial, (cu::Trial{"0.29.0", "0.28.1", 0}));
    EXPECT_EQ(stored.installing->version, "0.29.0");
    // There is no later state to reach: a real program would have been replaced here, while the
    // scripted restart lets the task end as it is.
    EXPECT_EQ(updates->progress().state, "installing");
    EXPECT_THAT(facility->installed, ::testing::ElementsAre(kInstaller));
}

TEST_F(InstallTask, StillBusyAfter120SecondsFailsWithBusyAndPutsTheOfferBack) {
    updates->set_busy(true);
    // A trial left from an earlier attempt is cleared too.
    updates->with_state([](cu::StateFile& s) {
        // Written to the disk as well, so the check of saved_state() below proves that the failure
        // path saves the removal and does not just change the memory.
        s.stored.trial = cu::Trial{"0.29.0", "0.28.1", 0};
        return cu::save_update_state(s).ok();
    });
    log::Capture events;
    install();
    EXPECT_FALSE(restarted());
    // 241 looks at 0, 0.5, ..., 120 seconds: 240 sleeps between them.
    EXPECT_EQ(looks().size(), 240u);
    // As many waits in all as looks, so the 300 ms pause of the hook did not happen.
    EXPECT_EQ(slept().size(), 240u);
    // All 17 bytes are there: the download comes before the wait, so a busy page costs a complete
    // download.
    EXPECT_EQ(updates->progress(), (up::UpdateProgress{"failed", kInstaller.size(), kInstaller.size(), "busy"}));
    EXPECT_FALSE(saved_state().trial);
    EXPECT_EQ(updates->offered_version(), "0.29.0");
    // The hook, the kit and the installer all come after the wait, so none of them may have left a
    // trace.
    EXPECT_TRUE(main_scripts().empty());
    EXPECT_TRUE(kit_requests.empty());
    EXPECT_TRUE(facility->installed.empty());
    bool warned = false;
    for (const auto& e : events.events()) {
        // Both message and code must fit; if no such event was logged, the flag stays false and
        // the test fails.
        if (e.message == "the update failed") warned = e.field("code") == "busy";
    }
    EXPECT_TRUE(warned);

    // Retry: a new download from zero.
    updates->set_busy(false);
    seen.clear();
    up::start_install(app, updates);
    // Waits for the restart alone, so a retry that fails again ends as a timeout after about ten
    // seconds.
    ASSERT_TRUE(eventually([&] { return restarted(); }));
    EXPECT_EQ(facility->downloads, 2);
    std::lock_guard lock(seen_mutex);
    // The first value is 5 and not 17 + 5 = 22, so the count of the failed attempt was not carried
    // over.
    EXPECT_EQ(seen.front().downloaded, 5u);
}

TEST_F(InstallTask, WhileAnInstallationRunsAnOfferStaysInPlaceAndNothingStarts) {
    // Progress of a running task, set directly: start_install finds an Offer
    // but must neither take it nor start a second task.
    for (const char* state : {"downloading", "waiting", "installing"}) {
        SCOPED_TRACE(state);
        // The same value serves as the state to set and as the expectation, so a change to any of
        // its fields by start_install would be noticed.
        const up::UpdateProgress running{state, 5, kInstaller.size(), std::nullopt};
        updates->with_progress([&](up::UpdateProgress& p) { p = running; });
        up::start_install(app, updates);
        EXPECT_EQ(updates->offered_version(), "0.29.0");
        EXPECT_EQ(updates->progress(), running);
        EXPECT_FALSE(updates->stored().installing);
        std::lock_guard lock(facility->mutex);
        EXPECT_EQ(facility->downloads, 0);
    }
}

TEST_F(InstallTask, AnOfferStoredWhileTheTaskWaitsIsNotInstalledAsWell) {
    // Empties the slot and returns what was in it in one step under with_offer, so nothing can
    // come between the reading and the clearing.
    auto take_offer = [&] {
        return updates->with_offer([](std::optional<up::Offer>& o) { return std::exchange(o, std::nullopt); });
    };
    // The task installs 0.29.0; a later check brings 0.29.1.
    std::optional<up::Offer> first = take_offer();
    ASSERT_TRUE(first);
    // Only the version is changed; the address, the signed file name and the envelope follow from
    // it.
    serve({.version = "0.29.1"}, updates);
    ASSERT_EQ(check(true).value_or(up::CheckOutcome::UpToDate), up::CheckOutcome::Offered);
    std::optional<up::Offer> later = take_offer();
    ASSERT_TRUE(later);
    // The older offer goes back into the slot so that the task takes 0.29.0, while 0.29.1 is held
    // back for the hook.
    updates->with_offer([&](std::optional<up::Offer>& o) { o = std::move(first); });

    updates->set_busy(true);
    std::optional<std::string> offered_during_wait;
    std::string state_during_wait;
    // Starts at -1 so that a hook that never ran cannot be mistaken for one that saw no download.
    int downloads_during_wait = -1;
    on_sleep = [&](milliseconds d) {
        // The hook empties `later` on its first run, so the second offer is put in place only
        // once.
        if (d != milliseconds(500) || !later) return;
        // The 6-hourly check stores its Offer, and the page (or a chosen
        // release) asks for the installation again.
        updates->with_offer([&](std::optional<up::Offer>& o) { o = std::exchange(later, std::nullopt); });
        // Called from inside the running task's own wait, which is the moment when a second task
        // could slip in.
        up::start_install(app, updates);
        offered_during_wait = updates->offered_version();
        state_during_wait = updates->progress().state;
        {
            std::lock_guard lock(facility->mutex);
            downloads_during_wait = facility->downloads;
        }
        updates->set_busy(false);
    };
    install();
    ASSERT_TRUE(restarted()) << updates->progress().state << " " << updates->progress().error.value_or("");
    EXPECT_EQ(offered_during_wait, "0.29.1");
    EXPECT_EQ(state_during_wait, "waiting");
    EXPECT_EQ(downloads_during_wait, 1);
    // One download, one installer run, for the task's own release.
    auto trial = saved_state().trial;
    ASSERT_TRUE(trial);
    EXPECT_EQ(trial->version, "0.29.0");
    // The second request neither used up the new offer nor dropped it, so it can be installed
    // later.
    EXPECT_EQ(updates->offered_version(), "0.29.1");
    std::lock_guard lock(facility->mutex);
    EXPECT_EQ(facility->downloads, 1);
    EXPECT_EQ(facility->installed.size(), 1u);
}

TEST_F(InstallTask, FailuresReportTheirCodeClearTheTrialAndKeepTheOffer) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* code;
        const char* warning;
    };
    const Case cases[] = {
        {"download",
         [&] { facility->download_error = up::UpdaterError{up::UpdaterError::Kind::Signature, "bad signature"}; },
         "download_failed", "the update did not download"},
        {"install", [&] { facility->install_error = up::UpdaterError{up::UpdaterError::Kind::Install, "no exec"}; },
         "install_failed", "the update did not install"},
        // Saving the trial fails: so does abandoning it.
        {"trial",
         [&] {
             facility->after_piece = [&, broken = false]() mutable {
                 // Two pieces mean two calls, and breaking the file a second time would throw. The
                 // flag lives in the copy that the download makes of this function, so it lasts
                 // for both pieces.
                 if (!std::exchange(broken, true)) break_state_file();
             };
         },
         "internal",
         "the trial could not be abandoned"},
    };
    // There is no new check between the cases: each one installs the offer that the failure before
    // it put back. The trial case has to be last, since nothing mends the broken state file
    // afterwards.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        log::Capture events;
        install();
        EXPECT_FALSE(restarted());
        auto progress = updates->progress();
        EXPECT_EQ(progress.state, "failed");
        EXPECT_EQ(progress.error, c.code);
        EXPECT_TRUE(events.saw(log::Level::Warn, c.warning));
        EXPECT_TRUE(events.saw(log::Level::Warn, "the update failed"));
        // Asks the memory and not saved_state(), because in the last case a folder stands where
        // the file would be read.
        EXPECT_FALSE(updates->stored().trial);
        EXPECT_EQ(updates->offered_version(), "0.29.0");
        facility->download_error.reset();
        facility->install_error.reset();
    }
}

TEST_F(InstallTask, AnInstallerThatIsNotTheSignedReleasesNeverRuns) {
    // Each installer is signed with the updater key; what differs is whether
    // it is the one that the verified metadata describes.
    struct Case {
        const char* name;
        ReleaseSpec spec;
        std::uint64_t limit;  // asked of the download
    };
    // The installer has 17 bytes. With 18 signed, the download ends one byte short. With 16
    // signed, the limit leaves 11 after the first piece, and the second one of 12 is refused. In
    // the first case the size fits, and only the signed file name is wrong.
    const Case cases[] = {
        {"an older release's installer", {.signed_file = "Corvane-0.20.0-setup"}, kInstaller.size()},
        {"fewer bytes than the signed size", {.size = kInstaller.size() + 1}, kInstaller.size() + 1},
        {"more bytes than the signed size", {.size = kInstaller.size() - 1}, kInstaller.size() - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets the failed state of the round before back to idle, so that each case starts afresh.
        updates->with_progress([](up::UpdateProgress& p) { p = up::UpdateProgress{}; });
        serve(c.spec, updates);
        ASSERT_EQ(check(true).value_or(up::CheckOutcome::UpToDate), up::CheckOutcome::Offered);
        log::Capture events;
        install();
        EXPECT_EQ(updates->progress().error, "download_failed");
        EXPECT_TRUE(events.saw(log::Level::Warn, "the update did not download"));
        EXPECT_FALSE(restarted());
        std::lock_guard lock(facility->mutex);
        // The limit is the signed size itself, so a longer file is stopped during the download and
        // not after it.
        EXPECT_EQ(facility->limits.back(), c.limit);
        EXPECT_TRUE(facility->installed.empty());
        EXPECT_TRUE(kit_requests.empty());
        EXPECT_FALSE(updates->stored().trial);
    }

    // Without a signed size the download is bounded all the same.
    updates->with_progress([](up::UpdateProgress& p) { p = up::UpdateProgress{}; });
    // The metadata then has no entry for the target, so no signed size can serve as the limit and
    // the general one takes its place.
    serve({.without_size = true}, updates);
    ASSERT_EQ(check(true).value_or(up::CheckOutcome::UpToDate), up::CheckOutcome::Offered);
    install();
    EXPECT_TRUE(restarted());
    std::lock_guard lock(facility->mutex);
    EXPECT_EQ(facility->limits.back(), up::kInstallerLimit);
    EXPECT_THAT(facility->installed, ::testing::ElementsAre(kInstaller));
}

TEST_F(InstallTask, AProgramThatCannotStartAgainKeepsItsTrial) {
    app.restart_fails = true;
    log::Capture events;
    install();
    // The counter records the attempt, not its success, so this holds although restart() failed.
    EXPECT_TRUE(restarted());
    EXPECT_TRUE(events.saw(log::Level::Warn, "the program could not be started again"));
    // The installer has already run by then, so the trial must stay on the disk for the next start
    // of the program, however that comes about.
    EXPECT_EQ(*saved_state().trial, (cu::Trial{"0.29.0", "0.28.1", 0}));
}

TEST_F(InstallTask, AnUnannouncedSizeLeavesTotalNull) {
    facility->announced.reset();
    install();
    ASSERT_TRUE(restarted());
    std::lock_guard lock(seen_mutex);
    ASSERT_EQ(seen.size(), 2u);
    // The total stays empty although the metadata states 17 bytes: it comes from the announced
    // size of the download, not from the signed one.
    EXPECT_EQ(seen[0], (up::UpdateProgress{"downloading", 5, std::nullopt, std::nullopt}));
    EXPECT_EQ(seen[1], (up::UpdateProgress{"downloading", kInstaller.size(), std::nullopt, std::nullopt}));
}

TEST_F(InstallTask, WithoutAMainWindowNoScriptAndNoPause) {
    app.remove_window("main");
    install();
    ASSERT_TRUE(restarted());
    // The page is not busy, so the first look needs no wait, and without a window there is no
    // script to pause for.
    EXPECT_TRUE(slept().empty());
}

TEST_F(InstallTask, AHookThatCannotBeEvaluatedIsOnlyWarnedAbout) {
    app.window("main")->eval_fails = true;
    log::Capture events;
    install();
    ASSERT_TRUE(restarted());
    EXPECT_TRUE(events.saw(log::Level::Warn, "the main window could not save its state"));
    // The pause follows the attempt to run the script, whether or not that worked.
    EXPECT_EQ(slept(), std::vector<milliseconds>{milliseconds(300)});
}

TEST_F(InstallTask, SignedOutInstallsWithoutAKit) {
    // Done after the offer was made in the set-up, so only the step that looks for the kit meets
    // the missing address.
    ASSERT_TRUE(store->remove("server").ok());
    log::Capture events;
    install();
    ASSERT_TRUE(restarted());
    EXPECT_TRUE(events.saw(log::Level::Warn, "no server to fetch the rollback installer from"));
    EXPECT_TRUE(kit_requests.empty());
    EXPECT_FALSE(std::filesystem::exists(*up::rollback_dir(app)));
}

TEST_F(InstallTask, AKeptKitThatVerifiesIsNotFetchedAgain) {
    // These bytes differ from the ones the scripted server would send, so the last check can tell
    // whether the kit was replaced.
    keep_kit("0.28.1", "kept before");
    install();
    ASSERT_TRUE(restarted());
    EXPECT_TRUE(kit_requests.empty());
    EXPECT_EQ(read_file(up::rollback_installer_paths(app, "0.28.1")->installer), "kept before");
}

TEST_F(InstallTask, AKitTheServerDoesNotGiveProperlyIsNotKeptAndTheInstallGoesOn) {
    struct Case {
        const char* name;
        std::optional<up::KitAnswer> answer;
        const char* message;
    };
    const std::string body = "kept 0.28.1";
    // The first four answers are turned down before any signature is checked; the last two look
    // complete and fail only in the verification.
    const Case cases[] = {
        {"no answer", std::nullopt, "the release server did not give the installer"},
        {"not found", up::KitAnswer{404, minisign_signature(body), body}, "the release server did not give the installer"},
        {"no signature header", up::KitAnswer{200, std::nullopt, body}, "the release server did not give the installer"},
        {"a control byte in the header", up::KitAnswer{200, minisign_signature(body) + "\n", body},
         "the release server did not give the installer"},
        {"another installer's signature", up::KitAnswer{200, minisign_signature("other"), body},
         "the installer is not signed by the updater key"},
        // Signed bytes, but of another release: an older installer must not pass as this version's kit.
        {"a signature of another release", up::KitAnswer{200, minisign_signature(body, "Corvane-0.20.0-setup"), body},
         "the installer is not signed by the updater key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An older kit of another version stays until a new one is stored.
        keep_kit("0.28.0", "kept 0.28.0");
        kit_answer = c.answer;
        // A successful installation ends the process; the next one starts idle.
        app.restarts = 0;
        // Without this the task would find the "installing" state that the previous round left
        // behind and would not start.
        updates->with_progress([](up::UpdateProgress& p) { p = up::UpdateProgress{}; });
        serve({}, updates);
        ASSERT_EQ(check(true).value_or(up::CheckOutcome::UpToDate), up::CheckOutcome::Offered);
        log::Capture events;
        install();
        EXPECT_TRUE(restarted());
        bool warned = false;
        for (const auto& e : events.events()) {
            // The error text tells the cases apart, and the version must be the running one, not
            // the one being installed.
            if (e.message == "no rollback installer kept")
                warned = e.field("error") == c.message && e.field("version") == "0.28.1";
        }
        EXPECT_TRUE(warned);
        EXPECT_FALSE(std::filesystem::exists(up::rollback_installer_paths(app, "0.28.1")->installer));
        // The old kit may be removed only once a verified new one takes its place, so a bad answer
        // must not cost the user the kit that is there.
        EXPECT_TRUE(std::filesystem::exists(up::rollback_installer_paths(app, "0.28.0")->installer));
    }
}

TEST_F(InstallTask, ANewKitReplacesTheWholeFolder) {
    keep_kit("0.28.0", "kept 0.28.0");
    install();
    ASSERT_TRUE(restarted());
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(*up::rollback_dir(app)))
        names.push_back(entry.path().filename().string());
    // A folder is listed in no fixed order, so only the set of names is compared. It must be
    // exactly the new installer and its signature, with no file of 0.28.0 left.
    EXPECT_THAT(names, ::testing::UnorderedElementsAre("Corvane-0.28.1-setup", "Corvane-0.28.1-setup.sig"));
}

}  // namespace
}  // namespace corvane::shell::testing
