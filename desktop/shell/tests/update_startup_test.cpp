// The update half of the setup step: the trial at start-up, the roll-back to
// the kept installer, the return to the previous version, the update window
// it opens, and "updates are off".
#include "update_fixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace corvane::shell::testing {
namespace {

using ::testing::ElementsAre;

// The bytes step by 17, so they run 0, 17, 34 up to 15 * 17 = 255. The last one just fits a
// uint8_t, and the id is the same in every run.
std::string fixed_install_id() {
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 17);
    return cu::make_install_id(bytes);
}

// Stands for the release that an installer was started for. Tests pass it to left_behind as the
// installing entry, and the next start reports it as "installed".
cu::Verified record(std::string version) {
    cu::Verified v;
    v.version = std::move(version);
    v.channel = "stable";
    return v;
}

// Each test writes the saved state first and then starts the updater on it, because set-up reads
// what the last run left. The helpers inspect the windows and log events that result.
class StartUp : public UpdatesTest {
protected:
    // "updates.json" as the previous run left it.
    void left_behind(std::optional<cu::Trial> trial, std::optional<std::string> last_version = kRunning,
                     std::optional<cu::Verified> installing = std::nullopt) {
        cu::Stored s;
        s.install_id = fixed_install_id();
        s.last_version = std::move(last_version);
        s.trial = std::move(trial);
        s.installing = std::move(installing);
        store_state(s);
    }
    std::vector<std::string> window_urls() {
        std::vector<std::string> out;
        for (const auto& c : app.built_windows()) out.push_back(c.url);
        return out;
    }
    // One single event has to match in level, message and field value. Matches spread over several
    // events do not count.
    static bool raised(const log::Capture& events, log::Level level, const std::string& message,
                       const std::string& field, const std::string& value) {
        for (const auto& e : events.events()) {
            if (e.level == level && e.message == message && e.field(field) == value) return true;
        }
        return false;
    }
};

TEST_F(StartUp, TheFourthUnhealthyStartRollsBackToTheKeptInstaller) {
    keep_kit("0.28.0", "kept 0.28.0");
    // The trial holds the version being tried, the one to go back to and the starts counted so
    // far. From 0, the loop brings the count to 3.
    left_behind(cu::Trial{"0.28.1", "0.28.0", 0}, "0.28.0");

    // Three starts are counted; the fourth rolls back.
    for (int start_number = 1; start_number <= 3; ++start_number) {
        SCOPED_TRACE(start_number);
        // A new app object on the same data folder acts as a new process, so the count can only
        // pass from start to start through the state file.
        UpdateApp next;
        next.data_dir = app.data_dir;
        up::setup_updates(next, env());
        EXPECT_TRUE(next.registry.get<up::Updates>());
        EXPECT_FALSE(next.exit_code);
        // Asserted before the next line dereferences the optional. A missing trial ends the test
        // here.
        ASSERT_TRUE(saved_state().trial);
        EXPECT_EQ(saved_state().trial->starts, start_number);
    }
    // None of the counted starts may have launched an installer, so the single process expected
    // below belongs to the fourth start.
    EXPECT_TRUE(processes().empty());

    log::Capture events;
    auto updates = start();
    ASSERT_TRUE(updates);
    auto kit = up::rollback_installer_paths(app, "0.28.0");
    EXPECT_THAT(processes(), ElementsAre(ElementsAre(kit->installer.string(), "/P", "/UPDATE", "/R")));
    // The exit code asks the app to end, leaving the installer to carry on. The counted starts
    // above left it unset.
    EXPECT_EQ(app.exit_code, 0);
    EXPECT_TRUE(raised(events, log::Level::Error, "the new version did not start properly, rolling back", "to", "0.28.0"));
    // The failing version is skipped from now on and stays on trial.
    EXPECT_THAT(saved_state().skipped, ElementsAre("0.28.1"));
    EXPECT_TRUE(saved_state().trial);
    EXPECT_TRUE(window_urls().empty());
}

// Every failure is logged with its own text, the app keeps running with updates available, and the
// trial is kept.
TEST_F(StartUp, ARollBackThatCannotStartLeavesTheNewVersionRunning) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string message;
    };
    // The lambdas only run inside the loop, after the reset there. In the "another release" case
    // the signature covers the right bytes but names a different installer, so matching bytes
    // alone are not enough.
    const Case cases[] = {
        {"no kit", [] {}, "the installer could not be stored or started: No such file or directory"},
        {"altered signature",
         [&] { keep_kit("0.28.0", "kept 0.28.0", minisign_signature("something else")); },
         "the installer is not signed by the updater key"},
        {"kept bytes signed for another release",
         [&] { keep_kit("0.28.0", "kept 0.28.0", minisign_signature("kept 0.28.0", "Corvane-0.20.0-setup")); },
         "the installer is not signed by the updater key"},
        {"altered installer",
         [&] {
             keep_kit("0.28.0", "kept 0.28.0");
             // The signature file still belongs to the old bytes, so the check has to read the
             // installer as it is on disk now.
             write_file(up::rollback_installer_paths(app, "0.28.0")->installer, "kept 0.28.0, changed");
         },
         "the installer is not signed by the updater key"},
        {"the process cannot start",
         [&] {
             keep_kit("0.28.0", "kept 0.28.0");
             process_error = "Permission denied";
         },
         "the installer could not be stored or started: Permission denied"},
        {"no updater key",
         [&] {
             keep_kit("0.28.0", "kept 0.28.0");
             app.mutable_context().plugins = nlohmann::json::object();
         },
         "no updater key in the configuration"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one app and one data folder. Kit, process error and key are put back
        // before arrange, or one case's fault would leak into the next.
        std::filesystem::remove_all(*up::rollback_dir(app));
        process_error.reset();
        app.mutable_context().plugins = {{"updater", {{"pubkey", std::string(cu::build_keys::updater_pubkey)}}}};
        c.arrange();
        // With three starts already counted, this single start is the fourth and goes straight to
        // the roll-back.
        left_behind(cu::Trial{"0.28.1", "0.28.0", 3}, "0.28.1");
        {
            // The lock covers just the clearing and is released at the end of the block, before
            // set-up runs.
            std::lock_guard lock(process_mutex);
            started.clear();
        }
        log::Capture events;
        up::setup_updates(app, env());
        EXPECT_TRUE(raised(events, log::Level::Error, "the rollback could not start", "error", c.message));
        EXPECT_FALSE(app.exit_code);
        EXPECT_TRUE(app.registry.get<up::Updates>());
        // This case gets as far as launching the installer, so its process list is left unchecked.
        // The others must fail before any launch.
        if (std::string(c.name) != "the process cannot start") {
            EXPECT_TRUE(processes().empty());
        }
        // The next start tries again: the trial stays.
        EXPECT_TRUE(saved_state().trial);
    }
}

// The trial is for 0.29.0 but 0.28.1 is running, so the start counts as a return. Three counted
// starts do not cause another roll-back here.
TEST_F(StartUp, BackOnThePreviousVersionTheWindowTellsTheUser) {
    keep_kit("0.28.1", "kept 0.28.1");
    left_behind(cu::Trial{"0.29.0", "0.28.1", 3}, "0.29.0");
    log::Capture events;
    auto updates = start();
    ASSERT_TRUE(updates);
    EXPECT_TRUE(raised(events, log::Level::Warn, "back on the previous version", "from", "0.29.0"));
    // The kept installer has served its purpose once the previous version runs, so its whole
    // folder goes.
    EXPECT_FALSE(std::filesystem::exists(*up::rollback_dir(app)));
    EXPECT_THAT(window_urls(), ElementsAre("updater?mode=returned"));
    EXPECT_EQ(updates->details("0.28.1", "en")["returned_from"], "0.29.0");
    EXPECT_FALSE(saved_state().trial);
    EXPECT_TRUE(processes().empty());
}

// Two reasons to open the window meet in one start. The return decides the mode, while the details
// still carry both facts.
TEST_F(StartUp, AReturnAndAnInstalledRecordOpenTheWindowOnceInReturnedMode) {
    left_behind(cu::Trial{"0.29.0", "0.28.1", 3}, "0.29.0", record("0.28.1"));
    auto updates = start();
    ASSERT_TRUE(updates);
    EXPECT_THAT(window_urls(), ElementsAre("updater?mode=returned"));
    auto details = updates->details("0.28.1", "en");
    EXPECT_EQ(details["returned_from"], "0.29.0");
    EXPECT_EQ(details["installed"]["version"], "0.28.1");
}

TEST_F(StartUp, TheFirstStartOfAnInstalledVersionShowsWhatsNew) {
    left_behind(std::nullopt, "0.28.0", record("0.28.1"));
    auto updates = start();
    ASSERT_TRUE(updates);
    EXPECT_THAT(window_urls(), ElementsAre("updater?mode=whats-new"));
    EXPECT_EQ(updates->details("0.28.1", "en")["installed"]["version"], "0.28.1");

    // The next start has nothing to report.
    UpdateApp next;
    next.data_dir = app.data_dir;
    up::setup_updates(next, env());
    EXPECT_TRUE(next.built_windows().empty());
}

TEST_F(StartUp, AnUpdateWindowThatCannotOpenIsOnlyWarnedAbout) {
    left_behind(std::nullopt, "0.28.0", record("0.28.1"));
    app.fail_windows = true;
    log::Capture events;
    // A failed window must not cost the user the updater itself, so start still returns it.
    EXPECT_TRUE(start());
    EXPECT_TRUE(events.saw(log::Level::Warn, "the update window could not open"));
}

TEST_F(StartUp, AnUnwritableStateFileTurnsUpdatesOff) {
    // Has to come before start, since set-up is what runs into the unwritable file.
    break_state_file();
    log::Capture events;
    EXPECT_FALSE(start());
    EXPECT_TRUE(events.saw(log::Level::Warn, "updates are off"));
    EXPECT_TRUE(window_urls().empty());
}

TEST(KeptInstaller, PathsMessagesAndRemoval) {
    UpdateApp app;
    auto kit = up::rollback_installer_paths(app, "1.2.3");
    ASSERT_TRUE(kit.ok());
    EXPECT_EQ(kit->installer, *app.data_dir / "rollback" / "Corvane-1.2.3-setup");
    EXPECT_EQ(kit->signature, *app.data_dir / "rollback" / "Corvane-1.2.3-setup.sig");
    EXPECT_EQ(up::rollback_arguments(), (std::vector<std::string>{"/P", "/UPDATE", "/R"}));
    // The base address ends in a slash, and the result must not double it.
    EXPECT_EQ(up::rollback_kit_address("https://desk.example/", "1.2.3"),
              "https://desk.example/api/v1/desktop/releases/1.2.3/linux-x86_64/package");

    // A missing folder: nothing happens and nothing is raised.
    {
        log::Capture events;
        up::remove_kept_installer(app);
        EXPECT_TRUE(events.events().empty());
    }
    // Without a data folder there are no paths.
    app.data_dir.reset();
    EXPECT_FALSE(up::rollback_dir(app));
    auto none = up::rollback_installer_paths(app, "1.2.3");
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(up::rollback_message(none.error()), "no application data directory");

    EXPECT_EQ(up::rollback_message(up::RollbackError::of(up::RollbackError::Kind::NotGiven)),
              "the release server did not give the installer");

    Context context;
    // A missing entry and a number both give no key. A string is returned as it stands, so "abc"
    // passes without a check of its form.
    EXPECT_FALSE(up::updater_public_key(context));
    context.plugins = {{"updater", {{"pubkey", 7}}}};
    EXPECT_FALSE(up::updater_public_key(context));
    context.plugins = {{"updater", {{"pubkey", "abc"}}}};
    EXPECT_EQ(up::updater_public_key(context), "abc");
}

// The accepted sample ends in "~" (0x7e), the last printable character, and 0x7f just above it is
// refused.
TEST(SignatureHeader, TabsAndPrintableAsciiOnly) {
    EXPECT_TRUE(up::acceptable_signature_header("dW50cnVzdGVk\tIGNvbW1lbnQ= ~"));
    EXPECT_FALSE(up::acceptable_signature_header("abc\n"));
    EXPECT_FALSE(up::acceptable_signature_header("abc\r"));
    EXPECT_FALSE(up::acceptable_signature_header("caf\xc3\xa9"));
    // The explicit length keeps the zero byte in the view. Without it the text would end at "a"
    // and be accepted.
    EXPECT_FALSE(up::acceptable_signature_header(std::string_view("a\0b", 3)));
    EXPECT_FALSE(up::acceptable_signature_header("\x7f"));
}

}  // namespace
}  // namespace corvane::shell::testing
