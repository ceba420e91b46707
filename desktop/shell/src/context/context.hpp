#pragma once
// The compiled-in application context: identity and version, the main
// window's configuration, the pages' content-security policies, the updater
// plugin's settings, the permission manifest with its capabilities and the
// resolved command grants, and the embedded web application. Built once on
// the start-up thread and never changed afterwards.
#include "assets/assets.hpp"
#include "corvane/result.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::shell {

// A Semantic Versioning 2.0.0 version.
struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string prerelease;  // without the "-"; empty when none
    std::string build;       // without the "+"; empty when none

    friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

struct ContextError {
    enum class Kind { Version, DevUrl, WindowPattern, Permission };
    Kind kind = Kind::Version;
    std::string message;
};

// Parses a version text strictly (no leading zeros, no "v", no blanks).
Result<SemanticVersion, ContextError> parse_semantic_version(std::string_view text);

struct PackageInfo {
    std::string product_name;  // "Corvane"
    std::string version;       // "0.28.1"
    SemanticVersion semver;    // the same, parsed
    std::string description;
    std::string package_name;  // "corvane-desktop"
    std::string identifier;    // "app.corvane.desktop"
};

enum class TitleBarStyle { Visible, Transparent, Overlay };

// One window the application can build from its configuration.
struct WindowConfiguration {
    std::string label;
    // False: the setup step builds the window itself.
    bool create = true;
    // A page of the embedded application.
    std::string url;
    std::string title;
    double width = 800;
    double height = 600;
    std::optional<double> min_width, min_height;
    std::optional<double> max_width, max_height;
    std::optional<double> x, y;
    bool center = false;
    bool maximized = false;
    bool visible = true;
    bool focus = true;
    bool focusable = true;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool decorations = true;
    TitleBarStyle title_bar_style = TitleBarStyle::Visible;
    std::optional<bool> shadow;
    bool fullscreen = false;
    bool transparent = false;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
    bool skip_taskbar = false;
    // None: the system's theme.
    std::optional<std::string> theme;
    std::optional<std::string> background_color;
    std::optional<std::string> user_agent;
    std::optional<std::string> proxy_url;
    std::optional<std::string> parent;
    std::optional<std::string> additional_browser_args;
    std::optional<std::string> data_directory;
    std::optional<std::string> data_store_identifier;
    bool window_effects = false;
    // The shell's own file-drop handling on the web view.
    bool drag_drop_enabled = true;
    // None: the shell's default for the build.
    std::optional<bool> devtools;
    bool zoom_hotkeys_enabled = false;
    bool browser_extensions_enabled = false;
    bool incognito = false;
    bool javascript_disabled = false;
    bool allow_link_preview = true;
    bool general_autofill = true;
    // None: the web view's default.
    std::optional<bool> background_throttling;
    // The secure variant of the application scheme.
    bool use_https_scheme = false;
};

// A content-security policy: directive -> source list, in directive order.
using CspPolicy = std::map<std::string, std::string, std::less<>>;

// Nonces the shell adds for its own injected script and style.
struct CspNonces {
    std::string script;
    std::string style;
};

// The header text: "directive sources; directive sources; ...". A script
// nonce is added to "script-src" (and "script-src-elem" when present), a
// style nonce to "style-src" and "style-src-elem", each as "'nonce-<n>'";
// never to a directive that admits 'unsafe-inline', because a nonce there
// would switch inline code off.
std::string csp_header(const CspPolicy& policy, const CspNonces& nonces = {});

// One permission of a manifest.
struct Permission {
    std::string identifier;
    std::optional<std::string> description;
    std::vector<std::string> allowed_commands;
    std::vector<std::string> denied_commands;
};

struct PermissionManifest {
    std::vector<Permission> permissions;  // ordered by identifier
    std::optional<std::string> default_permission;
};

// The key of the application's own manifest.
inline constexpr std::string_view kAppManifestKey = "__app-acl__";

// Hands permissions to windows.
struct Capability {
    std::string identifier;
    std::vector<std::string> windows;      // window-label patterns
    std::vector<std::string> permissions;  // "<manifest>:<identifier>" or a bare own identifier
    bool local = true;                     // only the application's own pages
};

// One resolved grant of a command.
struct CommandGrant {
    // The calling page must be one of the application's own pages.
    bool local_only = true;
    // A glob pattern over window labels ("*" any run, "?" one character).
    std::string window_pattern;
};

using CommandGrants = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

struct Context {
    PackageInfo package;
    std::vector<WindowConfiguration> windows;
    CspPolicy csp;              // the built application's policy
    CspPolicy dev_csp;          // the development policy
    std::vector<std::string> capability_refs;  // "main", "updater"
    std::string frontend_dist;  // "../../web/dist"
    std::string dev_url;        // the development server's address
    std::vector<std::string> icons;
    // {"updater": {"pubkey": ..., "windows": {"installMode": "passive"}}}
    nlohmann::json plugins = nlohmann::json::object();
    // Manifests by key; the application's own is under kAppManifestKey.
    std::map<std::string, PermissionManifest, std::less<>> manifests;
    std::vector<Capability> capabilities;
    CommandGrants grants;
    std::vector<std::string> denied_commands;
    const AssetTable* assets = nullptr;

    // The window configuration with this label, or null.
    const WindowConfiguration* window(std::string_view label) const;
    // The updater section (plugins["updater"]).
    const nlohmann::json& updater() const;
    // The "Content-Security-Policy" header of the built application's pages.
    std::string csp_header(const CspNonces& nonces = {}) const { return shell::csp_header(csp, nonces); }
};

// The application's version (Semantic Versioning), defined alone in
// version.cpp so that a test build of the program can link another one.
std::string_view package_version();

// Builds the application context over the embedded assets. The only failure
// is a broken constant of the build (version text, development address or a
// window pattern); start-up treats it as fatal.
Result<Context, ContextError> build_context();
// The same over another asset table (tests).
Result<Context, ContextError> build_context(const AssetTable& assets);

// "*" matches any run of characters, "?" exactly one, anything else itself.
bool glob_match(std::string_view pattern, std::string_view text);

// True when a grant of the command matches: the page is local (or the grant
// allows remote pages) and the window label matches the grant's pattern.
bool command_allowed(const CommandGrants& grants, std::string_view command, std::string_view window_label,
                     bool calling_page_is_local);
bool command_allowed(const Context& context, std::string_view command, std::string_view window_label,
                     bool calling_page_is_local);

// "Command <name> not allowed by ACL": the rejection text of a refused call.
std::string acl_refusal(std::string_view command);

// Resolves the capabilities over the manifests into command grants; a
// permission that no manifest holds is an error.
Result<CommandGrants, ContextError> resolve_grants(
    const std::map<std::string, PermissionManifest, std::less<>>& manifests,
    const std::vector<Capability>& capabilities, std::vector<std::string>* denied = nullptr);

}  // namespace corvane::shell
