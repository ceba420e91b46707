/*
 * Checks which links leave the application and in what form. is_allowed_link parses a text and
 * refuses what may not be opened, open_link passes a link to the app's opener and answers with a
 * result or a code, and handle_new_window gives no answer but also judges the page that asked.
 * FakeApp takes the place of the system: its opened list shows what would have been launched, and
 * open_error makes the opener fail.
 */
#include "corvane/log.hpp"
#include "fake_app.hpp"
#include "links.hpp"

#include <gtest/gtest.h>

namespace corvane::shell {
namespace {

using testing::FakeApp;

// Pads a valid link to an exact size. The prefix has 20 bytes, so 8192 adds 8172 letters. The size
// must be at least 20, because the subtraction is unsigned and would wrap below that.
std::string link_of_length(std::size_t bytes) {
    std::string link = "https://example.com/";
    link += std::string(bytes - link.size(), 'a');
    return link;
}

TEST(LinkPolicy, LengthLimitIsEightKibibytes) {
    // Proves the helper first; with a wrong length the next two checks would say nothing about the
    // limit.
    ASSERT_EQ(link_of_length(8192).size(), 8192u);
    EXPECT_TRUE(is_allowed_link(link_of_length(8192)));
    EXPECT_FALSE(is_allowed_link(link_of_length(8193)));
}

TEST(LinkPolicy, SchemesRelativeLinksAndSerialisation) {
    // Pairs a text with its expected serialisation, or with nullopt for a refusal. Scheme and host
    // go to lower case while the path keeps its case, inner spaces become %20, outer ones are
    // dropped, an empty path becomes a slash and a non-ASCII host turns into its xn-- form.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"https://example.com/x", "https://example.com/x"},
        {"http://example.com", "http://example.com/"},
        {"mailto:someone@example.com", "mailto:someone@example.com"},
        {"tel:+49301234567", "tel:+49301234567"},
        {"HTTPS://EXAMPLE.COM/Path", "https://example.com/Path"},
        {"MAILTO:a@b.example", "mailto:a@b.example"},
        {"https://example.com/a b?q=c d", "https://example.com/a%20b?q=c%20d"},
        {"  https://example.com/  ", "https://example.com/"},
        {"https://bücher.example/", "https://xn--bcher-kva.example/"},
        {"file:///etc/passwd", std::nullopt},
        {"ftp://example.com/f", std::nullopt},
        {"data:text/html,<b>x</b>", std::nullopt},
        {"blob:https://example.com/uuid", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"corvane://localhost/index.html", std::nullopt},
        {"ms-settings:privacy", std::nullopt},
        {"/tickets", std::nullopt},
        {"tickets/5", std::nullopt},
        {"//example.com/x", std::nullopt},
        {"https://", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        auto parsed = is_allowed_link(text);
        // Fatal, so that expected is dereferenced below only when both sides hold a value.
        ASSERT_EQ(parsed.has_value(), expected.has_value()) << text;
        if (parsed) {
            EXPECT_EQ(parsed->href(), *expected) << text;
        }
    }
}

TEST(OpenLink, OpensTheSerialisationOrRefuses) {
    FakeApp app;
    EXPECT_TRUE(open_link(app, "HTTPS://Example.COM/a b").ok);
    EXPECT_EQ(open_link(app, "file:///etc/passwd").value, nlohmann::json({{"code", "refused"}}));
    // open_link has no exception for the application's own host.
    EXPECT_TRUE(open_link(app, "http://localhost/x").ok);
    // Three calls but two entries: the file link never reached the opener, and the first link
    // arrived in its serialised form, not as typed.
    EXPECT_EQ(app.opened, (std::vector<std::string>{"https://example.com/a%20b", "http://localhost/x"}));
}

TEST(OpenLink, OpenerFailureIsInternalWithAWarning) {
    FakeApp app;
    // The opener's own text must end up in the log only; the answer carries just the code.
    app.open_error = "no handler for https";
    log::Capture capture;
    EXPECT_EQ(open_link(app, "https://example.com/").value, nlohmann::json({{"code", "internal"}}));
    auto events = capture.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].level, log::Level::Warn);
    EXPECT_EQ(events[0].target, "corvane_desktop::commands");
    EXPECT_EQ(events[0].message, "a link could not be opened");
    EXPECT_EQ(events[0].field("error"), "no handler for https");
}

// Has a path and a fragment, which must not keep it from counting as the application's own page.
constexpr std::string_view own_page = "corvane://localhost/index.html#/tickets";

TEST(NewWindowHook, OpensForeignLinksAndDropsOwnPagesAndOtherSchemes) {
    // The application's own origin is corvane://localhost: web pages on a
    // host named localhost are someone else's and open like any other.
    FakeApp app;
    handle_new_window(app, "https://EXAMPLE.com/docs", own_page);
    handle_new_window(app, "http://localhost/settings", own_page);
    handle_new_window(app, "http://LOCALHOST:8080/settings", own_page);
    // This call and the next two open nothing: the first names the application's own origin, the
    // others have schemes that are not passed on. Seven calls therefore leave four entries.
    handle_new_window(app, "corvane://localhost/index.html", own_page);
    handle_new_window(app, "javascript:alert(1)", own_page);
    handle_new_window(app, "about:blank", own_page);
    handle_new_window(app, "mailto:a@b.example", own_page);
    EXPECT_EQ(app.opened, (std::vector<std::string>{"https://example.com/docs", "http://localhost/settings",
                                                    "http://localhost:8080/settings", "mailto:a@b.example"}));
}

TEST(NewWindowHook, OnlyTheApplicationsOwnPagesMayOpenLinks) {
    // A page the window navigated to elsewhere opens nothing with
    // window.open, whatever it asks for; nor does a page that only looks like
    // the application's.
    const std::vector<std::pair<std::string_view, bool>> pages = {
        {"corvane://localhost/index.html", true},
        {"corvane://localhost/", true},
        {"CORVANE://localhost/updater?mode=offer", true},
        {"https://evil.example/", false},
        {"http://localhost/index.html", false},
        {"corvane://localhost:8080/index.html", false},
        {"corvane://user@localhost/index.html", false},
        {"corvane://localhost.evil.example/", false},
        {"corvane:localhost/index.html", false},
        {"about:blank", false},
        {"", false},
    };
    // The link asked for is one that opens, so the outcome hangs on the page alone. An upper-case
    // scheme still counts as the application's own, while a port, a user name, a longer host or a
    // missing double slash makes the page a foreign one.
    for (const auto& [page, opens] : pages) {
        // A new app for each page, so that a link opened for one is not counted for the next.
        FakeApp app;
        handle_new_window(app, "https://example.com/docs", page);
        EXPECT_EQ(app.opened.size(), opens ? 1u : 0u) << page;
    }
}

TEST(NewWindowHook, OpenerFailureWarnsUnderTheProgramsTarget) {
    FakeApp app;
    app.open_error = "nothing";
    log::Capture capture;
    handle_new_window(app, "https://example.com/", own_page);
    auto events = capture.events();
    ASSERT_EQ(events.size(), 1u);
    // open_link logs the same message under corvane_desktop::commands, so the target tells the two
    // paths apart.
    EXPECT_EQ(events[0].target, "corvane_desktop");
    EXPECT_EQ(events[0].message, "a link could not be opened");
}

}  // namespace
}  // namespace corvane::shell
