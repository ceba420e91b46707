/*
 * Assembles the one context object the shell starts from and answers questions over it: whether a
 * window may call a command, and which policy header a page gets. build_context fills in the
 * constants, parses the version, derives a permission manifest and capabilities from the single
 * table kCommands, and resolves them into grants. command_allowed later reads just the grants and
 * the denied list, not the manifests. A failed step returns a ContextError instead of a partly
 * built context. The context keeps a bare pointer to the asset table, so that table must outlive
 * it.
 */
#include "context/context.hpp"

#include "context/updater_key.hpp"
#include "corvane/url.hpp"

#include <algorithm>
#include <array>
#include <charconv>

namespace corvane::shell {

namespace {

// The port appears again in the live-reload source of development_policy; the two must change
// together, or the policy blocks the socket.
constexpr std::string_view kDevUrl = "http://localhost:5173/";

// The commands the pages may call, each from its one window.
struct CommandWindow {
    std::string_view command;
    std::string_view window;
};
// The size is written out. If a row is removed and the 17 stays, the last element becomes an empty
// command, and app_manifest makes a bare "allow-" permission of it.
constexpr std::array<CommandWindow, 17> kCommands{{
    {"api_request", "main"},
    {"open_link", "main"},
    {"reveal_download", "main"},
    {"sign_in", "main"},
    {"sign_out", "main"},
    {"stored_server", "main"},
    {"update_activity", "main"},
    {"update_check", "main"},
    {"update_details", "updater"},
    {"update_dismiss", "updater"},
    {"update_healthy", "main"},
    {"update_install", "updater"},
    {"update_later", "updater"},
    {"update_next_launch", "updater"},
    {"update_progress", "updater"},
    {"update_skip", "updater"},
    {"watch_downloads", "main"},
}};

// Turns underscores into hyphens: "allow-" and "api_request" give "allow-api-request".
// app_manifest and app_capabilities both build their names here, which is what makes a reference
// find its permission.
std::string permission_name(std::string_view prefix, std::string_view command) {
    std::string name(prefix);
    for (char c : command) name.push_back(c == '_' ? '-' : c);
    return name;
}

ContextError error(ContextError::Kind kind, std::string message) { return {kind, std::move(message)}; }

Result<std::uint64_t, ContextError> parse_number(std::string_view part, std::string_view text) {
    if (part.empty() || (part.size() > 1 && part[0] == '0'))
        return fail(error(ContextError::Kind::Version, "not a semantic version: " + std::string(text)));
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    // from_chars reports a value above 64 bits as an error but merely stops at a stray character,
    // so the end is checked too: "1x" reads as 1 with the end short of the text.
    if (ec != std::errc() || end != part.data() + part.size())
        return fail(error(ContextError::Kind::Version, "not a semantic version: " + std::string(text)));
    return value;
}

// Dot-separated identifiers of [0-9A-Za-z-], none empty; numeric ones of a
// pre-release without leading zeros.
bool valid_identifiers(std::string_view text, bool numeric_rule) {
    if (text.empty()) return false;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = text.find('.', start);
        // After a trailing dot, start equals the text's size; substr allows that and returns an
        // empty identifier, so "a." is refused.
        std::string_view id = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (id.empty()) return false;
        bool numeric = true;
        for (char c : id) {
            bool digit = c >= '0' && c <= '9';
            bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
            if (!digit && !alpha) return false;
            numeric = numeric && digit;
        }
        // With the rule on, "01" is refused, but "0" and "0a" pass: a single letter or hyphen
        // makes an identifier non-numeric.
        if (numeric_rule && numeric && id.size() > 1 && id[0] == '0') return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

PermissionManifest app_manifest() {
    PermissionManifest manifest;
    for (std::string_view prefix : {std::string_view("allow-"), std::string_view("deny-")}) {
        std::vector<Permission> group;
        for (const CommandWindow& entry : kCommands) {
            Permission permission;
            permission.identifier = permission_name(prefix, entry.command);
            if (prefix == "allow-")
                permission.allowed_commands.emplace_back(entry.command);
            else
                permission.denied_commands.emplace_back(entry.command);
            group.push_back(std::move(permission));
        }
        // Sorting each group orders the whole list, because the "allow-" group is added first and
        // sorts before "deny-".
        std::sort(group.begin(), group.end(),
                  [](const Permission& a, const Permission& b) { return a.identifier < b.identifier; });
        for (Permission& permission : group) manifest.permissions.push_back(std::move(permission));
    }
    return manifest;
}

// Makes one capability per window from the allow permissions of its commands. No deny permission
// is referred to, so the denied list stays empty when build_context resolves these.
std::vector<Capability> app_capabilities() {
    std::vector<Capability> capabilities;
    for (std::string_view window : {std::string_view("main"), std::string_view("updater")}) {
        Capability capability;
        capability.identifier = std::string(window);
        capability.windows.emplace_back(window);
        for (const CommandWindow& entry : kCommands)
            if (entry.window == window) capability.permissions.push_back(permission_name("allow-", entry.command));
        capabilities.push_back(std::move(capability));
    }
    return capabilities;
}

WindowConfiguration main_window() {
    WindowConfiguration w;
    // Grants are matched against this label; it must stay equal to the "main" of kCommands and
    // app_capabilities, or this window's calls are refused.
    w.label = "main";
    w.create = false;
    w.url = "index.html";
    w.title = "Brindlecast";
    w.width = 1440;
    w.height = 900;
    w.min_width = 960;
    w.min_height = 600;
    w.center = false;
    w.maximized = true;
    w.visible = true;
    w.focus = true;
    w.focusable = true;
    w.resizable = w.maximizable = w.minimizable = w.closable = true;
    w.decorations = true;
    w.title_bar_style = TitleBarStyle::Visible;
    w.shadow = true;
    w.drag_drop_enabled = true;
    w.zoom_hotkeys_enabled = false;
    w.browser_extensions_enabled = false;
    w.incognito = false;
    w.javascript_disabled = false;
    w.allow_link_preview = true;
    w.general_autofill = true;
    w.use_https_scheme = false;
    return w;
}

// The shell's IPC scheme and the pseudo-host through which pages post calls.
constexpr std::string_view kIpcSources = "'self' ipc: http://ipc.localhost";

CspPolicy built_policy() {
    CspPolicy p;
    p.emplace("base-uri", "'none'");
    p.emplace("connect-src", kIpcSources);
    p.emplace("default-src", "'self'");
    p.emplace("font-src", "'self'");
    p.emplace("form-action", "'none'");
    p.emplace("frame-ancestors", "'none'");
    p.emplace("img-src", "'self' blob:");
    p.emplace("object-src", "'none'");
    p.emplace("script-src", "'self'");
    p.emplace("style-src", "'self'");
    p.emplace("style-src-elem", "'self' data:");
    return p;
}

// The built policy, opened for the development server: its live-reload
// socket, and inline scripts and styles.
CspPolicy development_policy() {
    CspPolicy p = built_policy();
    p["connect-src"] += " ws://localhost:5173";
    // Since this list and the two style lists below admit inline code, csp_header adds no nonce to
    // them, and the development header is the same with or without nonces.
    p["script-src"] = "'self' 'unsafe-inline'";
    p["style-src"] = "'self' 'unsafe-inline'";
    p["style-src-elem"] = "'self' 'unsafe-inline' data:";
    return p;
}

bool admits_inline(std::string_view sources) { return sources.find("'unsafe-inline'") != std::string_view::npos; }

}  // namespace

Result<SemanticVersion, ContextError> parse_semantic_version(std::string_view text) {
    SemanticVersion v;
    std::string_view rest = text;
    // The build part is cut off first because it may contain hyphens: in "1.2.3+a-b" the search
    // for '-' below would otherwise take "b" for a pre-release.
    if (std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
        v.build = std::string(rest.substr(plus + 1));
        if (!valid_identifiers(v.build, false))
            return fail(error(ContextError::Kind::Version, "not a semantic version: " + std::string(text)));
        rest = rest.substr(0, plus);
    }
    if (std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
        v.prerelease = std::string(rest.substr(dash + 1));
        if (!valid_identifiers(v.prerelease, true))
            return fail(error(ContextError::Kind::Version, "not a semantic version: " + std::string(text)));
        rest = rest.substr(0, dash);
    }
    std::array<std::uint64_t*, 3> parts{&v.major, &v.minor, &v.patch};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::size_t dot = rest.find('.');
        bool last = i + 1 == parts.size();
        if (last != (dot == std::string_view::npos))
            return fail(error(ContextError::Kind::Version, "not a semantic version: " + std::string(text)));
        auto number = parse_number(rest.substr(0, dot), text);
        if (!number) return fail(std::move(number).error());
        *parts[i] = *number;
        if (!last) rest = rest.substr(dot + 1);
    }
    return v;
}

std::string csp_header(const CspPolicy& policy, const CspNonces& nonces) {
    std::string header;
    for (const auto& [directive, sources] : policy) {
        std::string value = sources;
        const std::string* nonce = nullptr;
        if (directive == "script-src" || directive == "script-src-elem")
            nonce = &nonces.script;
        else if (directive == "style-src" || directive == "style-src-elem")
            nonce = &nonces.style;
        // With the script nonce "abc", the sources 'self' become 'self' 'nonce-abc'. An empty
        // nonce adds nothing, so default nonces give the plain policy.
        if (nonce && !nonce->empty() && !admits_inline(sources)) {
            if (!value.empty()) value += ' ';
            value += "'nonce-" + *nonce + "'";
        }
        if (!header.empty()) header += "; ";
        header += directive;
        if (!value.empty()) header += ' ' + value;
    }
    return header;
}

bool glob_match(std::string_view pattern, std::string_view text) {
    // One back-tracking point for the last "*" is enough for "*" and "?".
    std::size_t p = 0, t = 0;
    std::size_t star = std::string_view::npos, resume = 0;
    while (t < text.size()) {
        // A '*' in the pattern is kept out of this branch even when the text has a '*' there;
        // taken as a plain character it would match just that one.
        if (p < pattern.size() && pattern[p] != '*' && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (star != std::string_view::npos) {
            // After a mismatch the last star takes one more character. For "a*c" and "abcbc" the
            // first 'c' matches too early, so resume moves on until the final 'c' ends both. It
            // grows each time, which ends the loop.
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The text is used up, so only stars may remain of the pattern: "main*" matches "main",
    // "main?" does not.
    return p == pattern.size();
}

bool command_allowed(const CommandGrants& grants, std::string_view command, std::string_view window_label,
                     bool calling_page_is_local) {
    auto it = grants.find(command);
    if (it == grants.end()) return false;
    for (const CommandGrant& grant : it->second) {
        // Locality is judged per grant, so a later grant open to remote pages can still admit the
        // call.
        if (grant.local_only && !calling_page_is_local) continue;
        if (glob_match(grant.window_pattern, window_label)) return true;
    }
    return false;
}

bool command_allowed(const Context& context, std::string_view command, std::string_view window_label,
                     bool calling_page_is_local) {
    // Denials are checked first and by name alone, so a denied command is refused in all windows,
    // whatever grants it has.
    if (std::find(context.denied_commands.begin(), context.denied_commands.end(), command) !=
        context.denied_commands.end())
        return false;
    return command_allowed(context.grants, command, window_label, calling_page_is_local);
}

std::string acl_refusal(std::string_view command) {
    return "Command " + std::string(command) + " not allowed by ACL";
}

// Makes one grant for each pairing of an allowed command with a window pattern: two commands over
// two patterns give four. The grants own their strings and don't depend on the manifests
// afterwards. On an error, denied may already hold commands from earlier references.
Result<CommandGrants, ContextError> resolve_grants(
    const std::map<std::string, PermissionManifest, std::less<>>& manifests,
    const std::vector<Capability>& capabilities, std::vector<std::string>* denied) {
    CommandGrants grants;
    for (const Capability& capability : capabilities) {
        for (const std::string& window : capability.windows) {
            if (window.empty())
                return fail(error(ContextError::Kind::WindowPattern,
                                  "capability `" + capability.identifier + "` has an empty window pattern"));
        }
        for (const std::string& reference : capability.permissions) {
            // "<manifest>:<identifier>", or a bare identifier of the app's own.
            std::string_view key = kAppManifestKey;
            std::string_view identifier = reference;
            // The cut is at the first colon, so "a:b" looks for "b" in the manifest "a". Both
            // views point into reference.
            if (std::size_t colon = reference.find(':'); colon != std::string::npos) {
                key = std::string_view(reference).substr(0, colon);
                identifier = std::string_view(reference).substr(colon + 1);
            }
            auto manifest = manifests.find(key);
            const Permission* found = nullptr;
            if (manifest != manifests.end()) {
                for (const Permission& permission : manifest->second.permissions)
                    if (permission.identifier == identifier) found = &permission;
            }
            // An unknown manifest and an unknown identifier both end here; skipping them would
            // lose a grant or a denial without notice.
            if (!found)
                return fail(error(ContextError::Kind::Permission, "unknown permission `" + reference + "`"));
            for (const std::string& command : found->allowed_commands)
                for (const std::string& window : capability.windows)
                    grants[command].push_back(CommandGrant{capability.local, window});
            if (denied) {
                for (const std::string& command : found->denied_commands)
                    if (std::find(denied->begin(), denied->end(), command) == denied->end()) denied->push_back(command);
            }
        }
    }
    return grants;
}

const WindowConfiguration* Context::window(std::string_view label) const {
    for (const WindowConfiguration& w : windows)
        if (w.label == label) return &w;
    return nullptr;
}

const nlohmann::json& Context::updater() const {
    // Static because a reference is returned: when the section is missing, callers still get a
    // lasting object to look keys up in.
    static const nlohmann::json empty = nlohmann::json::object();
    auto it = plugins.find("updater");
    return it == plugins.end() ? empty : *it;
}

Result<Context, ContextError> build_context() { return build_context(embedded_assets()); }

Result<Context, ContextError> build_context(const AssetTable& assets) {
    Context c;
    c.package.product_name = "Corvane";
    c.package.version = std::string(package_version());
    c.package.description = "Настольная оболочка Corvane вокруг общего веб-интерфейса";
    c.package.package_name = "corvane-desktop";
    c.package.identifier = "app.corvane.desktop";

    c.windows.push_back(main_window());
    c.csp = built_policy();
    c.dev_csp = development_policy();
    c.capability_refs = {"main", "updater"};

    c.frontend_dist = "../../web/dist";
    auto dev = url::parse(kDevUrl);
    if (!dev) return fail(error(ContextError::Kind::DevUrl, "the development server address does not parse"));
    c.dev_url = dev->href();
    c.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
               "icons/icon.png",  "icons/icon.ico",    "icons/icon.icns"};

    c.plugins["updater"] = {{"pubkey", std::string(kUpdaterPublicKey)}, {"windows", {{"installMode", "passive"}}}};

    auto version = parse_semantic_version(package_version());
    if (!version) return fail(std::move(version).error());
    c.package.semver = std::move(version).value();

    // The manifest and the capabilities must be in place before resolve_grants reads them. The
    // manifest goes under kAppManifestKey because the bare names from app_capabilities are looked
    // up there.
    c.manifests.emplace(std::string(kAppManifestKey), app_manifest());
    c.capabilities = app_capabilities();
    auto grants = resolve_grants(c.manifests, c.capabilities, &c.denied_commands);
    if (!grants) return fail(std::move(grants).error());
    c.grants = std::move(grants).value();

    c.assets = &assets;
    return c;
}

}  // namespace corvane::shell
