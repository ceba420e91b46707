/*
 * Checks the parts of start-up that need no display: the text and exit code of a fatal error, the
 * thread that runs a job on a large stack, and the making of the main window. setup_app works from
 * the window list in the app's context, so the setup tests fill that list first and then look at
 * what FakeApp was asked to build.
 */
#include "fake_app.hpp"
#include "setup.hpp"
#include "startup.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

namespace corvane::shell {
namespace {

TEST(DesktopErrorForm, DebugFormsNestTheCarriedErrors) {
    auto network = DesktopError::session(
        session::SessionError::network({session::HttpError::Kind::Build, 2, "init failed"}));
    std::string compact = debug_desktop_error(network);
    // With position 0, rfind can match only at the very start, so this is a test for a prefix.
    EXPECT_EQ(compact.rfind("Session(Network(", 0), 0u) << compact;
    EXPECT_EQ(compact.back(), ')');

    auto shell = DesktopError::shell({platform::ShellError::Kind::Display, "no display to open windows on"});
    EXPECT_EQ(debug_desktop_error(shell), R"(Shell(Display("no display to open windows on")))");
    // The second argument spreads the form over lines, four spaces deeper at each level and with a
    // comma after each nested value.
    EXPECT_EQ(debug_desktop_error(shell, true),
              "Shell(\n    Display(\n        \"no display to open windows on\",\n    ),\n)");
}

TEST(DesktopErrorForm, ReportWritesErrorLineAndExitCodeOne) {
    auto error = DesktopError::session(session::SessionError::Kind::Network);
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(report_failure(error, out), 1);
    // A stream has to be repositioned between writing and reading, and the text starts at the
    // beginning.
    std::rewind(out);
    char buffer[256] = {};
    std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, out);
    std::fclose(out);
    std::string text(buffer, n);
    EXPECT_EQ(text, "Error: " + debug_desktop_error(error) + "\n");
    EXPECT_EQ(text.rfind("Error: Session(Network", 0), 0u);
}

TEST(ContextThread, RunsTheJobOnABigStackAndWaits) {
    std::size_t stack = 0;
    int value = 0;
    // The job writes to these locals by reference from another thread, which works only because
    // the call returns after the job has ended.
    run_on_context_thread([&] {
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
        // Deep enough to overflow a small stack.
        volatile char big[4 * 1024 * 1024];
        // Writes to both ends of the array, so that its whole span has to lie on the stack; 1 + 2
        // gives the 3 checked below.
        big[0] = 1;
        big[sizeof big - 1] = 2;
        value = big[0] + big[sizeof big - 1];
        return true;
    });
    EXPECT_GE(stack, kContextStackBytes);
    EXPECT_EQ(value, 3);
}

TEST(ContextThreadDeathTest, AFatalFailureEndsWithExitCode101) {
    // EXPECT_EXIT runs the statement in a child process, so the exit does not end the test run. A
    // false result and an exception must end alike, with the given text in the child's error
    // output.
    EXPECT_EXIT(run_on_context_thread([] { return false; }), ::testing::ExitedWithCode(101), "generated context");
    EXPECT_EXIT(run_on_context_thread([]() -> bool { throw std::runtime_error("out of memory"); }),
                ::testing::ExitedWithCode(101), "generated context");
}

TEST(Setup, CreatesTheMainWindowWithItsHooks) {
    testing::FakeApp app;
    WindowConfiguration other;
    // Begins with main and comes first in the list, so a lookup by prefix would pick the wrong
    // window.
    other.label = "mainly";
    WindowConfiguration main;
    main.label = "main";
    main.title = "Brindlecast";
    app.mutable_context().windows = {other, main};
    ASSERT_TRUE(setup_app(app));
    ASSERT_EQ(app.windows.size(), 1u);
    auto& window = app.windows.at("main");
    EXPECT_EQ(window->config.title, "Brindlecast");
    EXPECT_TRUE(window->hooks.on_download);
    EXPECT_TRUE(window->hooks.on_new_window);
}

TEST(Setup, NoMainConfigurationMeansNoWindow) {
    testing::FakeApp app;
    WindowConfiguration other;
    // Differs from main only in case: labels must match exactly, and finding none is still a
    // success.
    other.label = "Main";
    app.mutable_context().windows = {other};
    EXPECT_TRUE(setup_app(app));
    EXPECT_TRUE(app.windows.empty());
}

TEST(Setup, AFailedMainWindowIsTheSetupError) {
    testing::FakeApp app;
    WindowConfiguration main;
    main.label = "main";
    app.mutable_context().windows = {main};
    app.fail_windows = true;
    auto done = setup_app(app);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error().message, "no window today");
}

}  // namespace
}  // namespace corvane::shell
