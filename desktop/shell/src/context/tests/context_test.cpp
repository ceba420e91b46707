/*
 * Checks the built application context against exact expected values: package identity, window
 * settings, content policies, updater settings, permissions, command grants and assets. Tests of
 * these values read one shared immutable context, while the version parser, the glob matcher and
 * the grant resolver are also tested with small inputs of their own. The two command lists, one
 * for each window, drive both the permission test and the grant test. A new command therefore has
 * to go into one list, and the fixed counts that follow from the lists (10, 7, 17 and 34) have to
 * change with it.
 */
#include "context/context.hpp"

#include <sodium.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace corvane::shell {
namespace {

// The function-local static is built on the first call and then reused, so a test can run alone or
// in any order. Callers get a const reference that stays valid until the program exits; no test
// can change what the next one sees.
const Context& context() {
    static const Context built = [] {
        auto c = build_context();
        EXPECT_TRUE(c.ok());
        return std::move(c).value();
    }();
    return built;
}

// Command names as the page sends them, with underscores; the permission test turns these into
// hyphens. The order here is free, because that test sorts its merged copy.
constexpr std::string_view kMainCommands[] = {
    "api_request",     "open_link",    "reveal_download", "sign_in",        "sign_out",
    "stored_server",   "update_activity", "update_check", "update_healthy", "watch_downloads",
};
// The `update_` prefix does not decide the list: update_activity, update_check and update_healthy
// belong to the main window, the seven below to the updater window.
constexpr std::string_view kUpdaterCommands[] = {
    "update_details", "update_dismiss",     "update_install", "update_later",
    "update_next_launch", "update_progress", "update_skip",
};

TEST(ContextPackage, IdentityAndParsedVersion) {
    const PackageInfo& p = context().package;
    EXPECT_EQ(p.product_name, "Corvane");
    EXPECT_EQ(p.package_name, "corvane-desktop");
    EXPECT_EQ(p.identifier, "app.corvane.desktop");
    EXPECT_EQ(p.version, "0.28.1");
    // The text and its parsed form are checked separately, so a version change has to be made in
    // both expectations.
    EXPECT_EQ(p.semver, (SemanticVersion{0, 28, 1, "", ""}));
    EXPECT_FALSE(p.description.empty());
}

TEST(ContextPackage, SemanticVersionParse) {
    struct Case {
        std::string_view text;
        bool ok;
        SemanticVersion expected;
    };
    // The accepted rows fix where the text is split: in "1.0.0-alpha-1" only the first hyphen
    // starts the pre-release. 18446744073709551615 is the largest 64-bit unsigned value, so the
    // next number up must be refused rather than wrap to 0. Among the refused rows, "1.2.3-01" has
    // a numeric pre-release part with a leading zero, "a..b" has an empty part and "a_b" a
    // character outside letters, digits and hyphen.
    const Case cases[] = {
        {"0.28.1", true, {0, 28, 1, "", ""}},
        {"1.2.3-rc.1+build.7", true, {1, 2, 3, "rc.1", "build.7"}},
        {"1.0.0-alpha-1", true, {1, 0, 0, "alpha-1", ""}},
        {"1.0.0+0017", true, {1, 0, 0, "", "0017"}},  // build metadata may have leading zeros
        {"18446744073709551615.0.0", true, {18446744073709551615ull, 0, 0, "", ""}},
        {"18446744073709551616.0.0", false, {}},
        {"01.2.3", false, {}},
        {"1.2", false, {}},
        {"1.2.3.4", false, {}},
        {"v1.2.3", false, {}},
        {" 1.2.3", false, {}},
        {"1.2.3-", false, {}},
        {"1.2.3-01", false, {}},
        {"1.2.3-a..b", false, {}},
        {"1.2.3+", false, {}},
        {"1.2.3-a_b", false, {}},
        {"", false, {}},
    };
    for (const Case& c : cases) {
        auto v = parse_semantic_version(c.text);
        EXPECT_EQ(v.ok(), c.ok) << c.text;
        // The parsed value is read only when the parse succeeded and was meant to. A wrong outcome
        // has already been reported above, and the loop goes on to the next row.
        if (v.ok() && c.ok) {
            EXPECT_EQ(*v, c.expected) << c.text;
        }
    }
}

TEST(ContextWindow, OneMainWindowBuiltByTheSetupStep) {
    ASSERT_EQ(context().windows.size(), 1u);
    const WindowConfiguration* w = context().window("main");
    // Fatal, because every check on the window below reads through this pointer.
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(context().window("updater"), nullptr);
    EXPECT_FALSE(w->create);
    EXPECT_EQ(w->url, "index.html");
    EXPECT_EQ(w->title, "Brindlecast");
    EXPECT_EQ(w->width, 1440);
    EXPECT_EQ(w->height, 900);
    EXPECT_EQ(w->min_width, 960);
    EXPECT_EQ(w->min_height, 600);
    EXPECT_FALSE(w->max_width || w->max_height || w->x || w->y);
    EXPECT_FALSE(w->center);
    EXPECT_TRUE(w->maximized && w->visible && w->focus && w->focusable);
    EXPECT_TRUE(w->resizable && w->maximizable && w->minimizable && w->closable);
    EXPECT_TRUE(w->decorations);
    EXPECT_EQ(w->title_bar_style, TitleBarStyle::Visible);
    EXPECT_EQ(w->shadow, true);
    EXPECT_FALSE(w->fullscreen || w->transparent || w->always_on_top || w->always_on_bottom ||
                 w->visible_on_all_workspaces || w->content_protected || w->skip_taskbar);
    EXPECT_FALSE(w->theme || w->background_color || w->user_agent || w->proxy_url || w->parent ||
                 w->additional_browser_args || w->data_directory || w->data_store_identifier);
    EXPECT_TRUE(w->drag_drop_enabled);
    // Tests for absence, not for false: a configuration that set devtools explicitly to false
    // would fail here too. The same goes for background_throttling below.
    EXPECT_FALSE(w->devtools.has_value());
    EXPECT_FALSE(w->zoom_hotkeys_enabled || w->browser_extensions_enabled || w->incognito);
    EXPECT_FALSE(w->javascript_disabled);
    EXPECT_TRUE(w->allow_link_preview && w->general_autofill);
    EXPECT_FALSE(w->background_throttling.has_value());
    EXPECT_FALSE(w->use_https_scheme);
}

// Whole strings are compared, so the test also fixes the layout: directives in alphabetical order,
// joined by "; " with none at the end, and sources in an order that is not sorted (ipc: stands
// before http:). The development policy differs by the ws: source of the local server and by
// 'unsafe-inline' in the script and style directives.
TEST(ContextPolicy, HeaderTextOfBothPolicies) {
    EXPECT_EQ(context().csp_header(),
              "base-uri 'none'; connect-src 'self' ipc: http://ipc.localhost; default-src 'self'; "
              "font-src 'self'; form-action 'none'; frame-ancestors 'none'; img-src 'self' blob:; "
              "object-src 'none'; script-src 'self'; style-src 'self'; style-src-elem 'self' data:");
    EXPECT_EQ(csp_header(context().dev_csp),
              "base-uri 'none'; connect-src 'self' ipc: http://ipc.localhost ws://localhost:5173; "
              "default-src 'self'; font-src 'self'; form-action 'none'; frame-ancestors 'none'; "
              "img-src 'self' blob:; object-src 'none'; script-src 'self' 'unsafe-inline'; "
              "style-src 'self' 'unsafe-inline'; style-src-elem 'self' 'unsafe-inline' data:");
}

TEST(ContextPolicy, NoncesForTheShellsOwnScriptAndStyle) {
    // The first nonce goes to script-src, the second to both style directives, each after the
    // sources already there. style-src-elem needs its own copy because a browser that finds this
    // directive uses it for style elements instead of style-src.
    CspNonces nonces{"s1", "t2"};
    EXPECT_EQ(context().csp_header(nonces),
              "base-uri 'none'; connect-src 'self' ipc: http://ipc.localhost; default-src 'self'; "
              "font-src 'self'; form-action 'none'; frame-ancestors 'none'; img-src 'self' blob:; "
              "object-src 'none'; script-src 'self' 'nonce-s1'; style-src 'self' 'nonce-t2'; "
              "style-src-elem 'self' data: 'nonce-t2'");
    // A nonce beside 'unsafe-inline' would turn inline code off: the
    // development policy stays as it is.
    EXPECT_EQ(csp_header(context().dev_csp, nonces), csp_header(context().dev_csp));
}

TEST(ContextPlugins, UpdaterSection) {
    const nlohmann::json& updater = context().updater();
    ASSERT_TRUE(updater.is_object());
    EXPECT_EQ(updater.size(), 2u);
    EXPECT_EQ(updater["windows"], (nlohmann::json{{"installMode", "passive"}}));
    std::string key = updater.value("pubkey", "");
    // Fatal, since the decoding below relies on having a key. Base64 turns 4 characters into at
    // most 3 bytes, so 152 characters give at most 114 and a buffer of the text's own length is
    // large enough.
    ASSERT_EQ(key.size(), 152u);
    // Standard Base64 of a minisign public-key file: a comment line and the
    // key line.
    std::string decoded(key.size(), '\0');
    std::size_t length = 0;
    // With no ignore set and no end pointer, the call succeeds only if the entire text is Base64
    // of this variant; a stray line break or a trailing character makes it return nonzero.
    ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), key.data(),
                                key.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
              0);
    // Cuts the unused zero bytes off the end, which would otherwise count as part of the key line.
    decoded.resize(length);
    EXPECT_TRUE(decoded.starts_with("untrusted comment: ")) << decoded;
    std::size_t newline = decoded.find('\n');
    ASSERT_NE(newline, std::string::npos);
    std::string key_line = decoded.substr(newline + 1);
    // Takes off one final line break at most, so the file may end with or without it. A further
    // line would leave a break inside key_line and fail the last check.
    if (key_line.ends_with('\n')) key_line.pop_back();
    EXPECT_EQ(key_line.size(), 56u);  // Base64 of "Ed" + 8-byte key id + 32-byte key
    EXPECT_EQ(key_line.find('\n'), std::string::npos);
}

TEST(ContextPermissions, ThirtyFourOwnPermissionsInOrder) {
    ASSERT_EQ(context().manifests.size(), 1u);
    auto it = context().manifests.find(kAppManifestKey);
    ASSERT_NE(it, context().manifests.end());
    const PermissionManifest& manifest = it->second;
    // With no default set, a capability has to name each permission it wants.
    EXPECT_FALSE(manifest.default_permission.has_value());

    std::vector<std::string> commands;
    for (auto c : kMainCommands) commands.emplace_back(c);
    for (auto c : kUpdaterCommands) commands.emplace_back(c);
    std::sort(commands.begin(), commands.end());
    ASSERT_EQ(commands.size(), 17u);

    std::vector<std::string> expected;
    // The prefix is the outer loop, so all the allow entries come before the deny entries, each
    // half in command order. The command is taken by value because the hyphens must not reach
    // `commands`, which is compared with underscores below.
    for (std::string prefix : {"allow-", "deny-"}) {
        for (std::string command : commands) {
            std::replace(command.begin(), command.end(), '_', '-');
            expected.push_back(prefix + command);
        }
    }
    ASSERT_EQ(manifest.permissions.size(), 34u);
    for (std::size_t i = 0; i < 34; ++i) {
        const Permission& p = manifest.permissions[i];
        EXPECT_EQ(p.identifier, expected[i]) << i;
        EXPECT_FALSE(p.description.has_value());
        // Entries i and i + 17 concern the same command: 13 is allow-update-next-launch and 30 is
        // deny-update-next-launch. The half decides which of the two command lists must hold the
        // name and which must be empty.
        const std::string& command = commands[i % 17];
        if (i < 17) {
            EXPECT_EQ(p.allowed_commands, std::vector<std::string>{command});
            EXPECT_TRUE(p.denied_commands.empty());
        } else {
            EXPECT_TRUE(p.allowed_commands.empty());
            EXPECT_EQ(p.denied_commands, std::vector<std::string>{command});
        }
    }
    EXPECT_EQ(manifest.permissions[0].identifier, "allow-api-request");
    EXPECT_EQ(manifest.permissions[13].identifier, "allow-update-next-launch");
    EXPECT_EQ(manifest.permissions[33].identifier, "deny-watch-downloads");
}

TEST(ContextPermissions, TwoCapabilitiesGrantOnlyAllowPermissions) {
    EXPECT_EQ(context().capability_refs, (std::vector<std::string>{"main", "updater"}));
    ASSERT_EQ(context().capabilities.size(), 2u);
    // Each capability covers exactly the window that bears its own name, with no pattern. As they
    // hold only allow permissions, the context's list of denied commands ends up empty.
    for (const Capability& capability : context().capabilities) {
        EXPECT_EQ(capability.windows, std::vector<std::string>{capability.identifier});
        EXPECT_TRUE(capability.local);
        for (const std::string& permission : capability.permissions) EXPECT_TRUE(permission.starts_with("allow-"));
    }
    EXPECT_EQ(context().capabilities[0].permissions.size(), 10u);
    EXPECT_EQ(context().capabilities[1].permissions.size(), 7u);
    EXPECT_TRUE(context().denied_commands.empty());
}

TEST(ContextGrants, EachCommandFromItsOneWindowOnlyFromLocalPages) {
    ASSERT_EQ(context().grants.size(), 17u);
    for (const auto& [command, grants] : context().grants) {
        // Fatal, so that grants[0] is not read from an empty list. Exactly one grant also means
        // that no second capability opens the command to another window.
        ASSERT_EQ(grants.size(), 1u) << command;
        EXPECT_TRUE(grants[0].local_only) << command;
    }
    // Tries one command from its own window, from a remote page in that window, from the other
    // window and from near misses of a label. "Main" and "main " show that labels are compared
    // exactly, and "*" that a wildcard counts only in a pattern, not in the label of the asking
    // window.
    auto check = [](std::string_view command, std::string_view window) {
        SCOPED_TRACE(std::string(command));
        EXPECT_TRUE(command_allowed(context(), command, window, true));
        EXPECT_FALSE(command_allowed(context(), command, window, false));  // a remote page
        std::string_view other = window == "main" ? "updater" : "main";
        EXPECT_FALSE(command_allowed(context(), command, other, true));
        for (std::string_view label : {"", "Main", "main ", "updater2", "mai", "*"})
            EXPECT_FALSE(command_allowed(context(), command, label, true)) << label;
    };
    for (auto command : kMainCommands) check(command, "main");
    for (auto command : kUpdaterCommands) check(command, "updater");

    // The cases the windows rely on, spelled out.
    EXPECT_FALSE(command_allowed(context(), "update_install", "main", true));
    EXPECT_FALSE(command_allowed(context(), "update_details", "main", true));
    EXPECT_FALSE(command_allowed(context(), "api_request", "updater", true));
    EXPECT_TRUE(command_allowed(context(), "update_check", "main", true));
    // Names are exact: no case folding, no trimming; unknown names and the
    // shell's own facilities have no grant.
    for (std::string_view name : {"API_REQUEST", "api_request ", "apirequest", "", "plugin:window|close"})
        EXPECT_FALSE(command_allowed(context(), name, "main", true)) << name;
}

TEST(ContextGrants, RefusalText) {
    EXPECT_EQ(acl_refusal("update_install"), "Command update_install not allowed by ACL");
}

TEST(ContextGrants, ResolutionRefusesUnknownPermissionsAndKeepsDenials) {
    // A small set of manifests, independent of the shell's own: allow-a exists only under the
    // application key and allow-c only under "other", which lets the references below go wrong in
    // distinct ways.
    std::map<std::string, PermissionManifest, std::less<>> manifests;
    manifests[std::string(kAppManifestKey)].permissions = {
        {"allow-a", std::nullopt, {"a"}, {}},
        {"deny-b", std::nullopt, {}, {"b"}},
    };
    manifests["other"].permissions = {{"allow-c", std::nullopt, {"c"}, {}}};

    std::vector<std::string> denied;
    // A bare reference is looked up in the application's manifest, one with a prefix in the
    // manifest named before the colon. The denied command goes to the output list and gets no
    // grant, while "a" collects one grant from each capability.
    auto grants = resolve_grants(manifests,
                                 {{"one", {"w*"}, {"allow-a", "deny-b", "other:allow-c"}, true},
                                  {"two", {"x"}, {"allow-a"}, false}},
                                 &denied);
    ASSERT_TRUE(grants.ok());
    EXPECT_EQ(denied, std::vector<std::string>{"b"});
    ASSERT_EQ(grants->at("a").size(), 2u);
    EXPECT_TRUE(command_allowed(*grants, "a", "window", true));
    // Capability "one" matches this window but is local only, and "two" admits remote pages but
    // only for window "x". Conditions of different grants are not combined.
    EXPECT_FALSE(command_allowed(*grants, "a", "window", false));
    EXPECT_TRUE(command_allowed(*grants, "a", "x", false));  // a grant that admits remote pages
    EXPECT_TRUE(command_allowed(*grants, "c", "w", true));
    EXPECT_FALSE(command_allowed(*grants, "b", "w", true));

    // The first permission is in no manifest. The second exists, but only in the application's
    // manifest, so a prefixed reference must not fall back to it. The third names a manifest that
    // is not there.
    for (std::string_view reference : {"allow-z", "other:allow-a", "missing:allow-a"}) {
        auto bad = resolve_grants(manifests, {{"one", {"w"}, {std::string(reference)}, true}});
        ASSERT_FALSE(bad.ok()) << reference;
        EXPECT_EQ(bad.error().kind, ContextError::Kind::Permission);
    }
    // An empty window pattern is an error with a kind of its own, even though the permission
    // beside it is valid.
    auto empty_pattern = resolve_grants(manifests, {{"one", {""}, {"allow-a"}, true}});
    ASSERT_FALSE(empty_pattern.ok());
    EXPECT_EQ(empty_pattern.error().kind, ContextError::Kind::WindowPattern);
}

TEST(ContextGrants, GlobPatterns) {
    struct Case {
        std::string_view pattern, text;
        bool match;
    };
    // A star stands for any run of characters, the empty one included, and a question mark for
    // exactly one. The pattern has to cover the whole text: "aXbYbZc" matches a*b*c with the
    // second star taking "YbZ", while "aXbYbZ" fails for want of the final c.
    const Case cases[] = {
        {"main", "main", true},     {"main", "mainx", false},  {"main", "mai", false},
        {"*", "", true},            {"*", "anything", true},   {"up*", "updater", true},
        {"up*", "u", false},        {"*er", "updater", true},  {"*er", "update", false},
        {"m?in", "main", true},     {"m?in", "min", false},    {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false}, {"**", "x", true},         {"?", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
}

TEST(ContextAssets, ContextCarriesTheEmbeddedTable) {
    // Compares addresses: the context must point at the embedded table itself, not at a copy with
    // equal contents.
    EXPECT_EQ(context().assets, &embedded_assets());
    EXPECT_EQ(context().frontend_dist, "../../web/dist");
    EXPECT_EQ(context().dev_url, "http://localhost:5173/");
    EXPECT_EQ(context().icons.size(), 6u);
}

}  // namespace
}  // namespace corvane::shell
