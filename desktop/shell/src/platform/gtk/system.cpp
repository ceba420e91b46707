// The system opener and the file manager on a freedesktop desktop: GIO's
// default handlers (xdg-open when GIO finds none), and the file manager's
// org.freedesktop.FileManager1 ShowItems over the session bus, falling back
// to opening the file's folder.
#include "platform/system.hpp"

#include <gio/gio.h>

#include <memory>

namespace corvane::shell::platform {

namespace {

// unique_ptr skips its deleter for a null pointer, so an ErrorPtr made from an unset error is
// simply empty and g_error_free never sees null.
struct GErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

// The target reaches xdg-open as one argument with no shell in between, so spaces or quotes in it
// need no escaping. Success means only that the process started.
Result<void, std::string> spawn_xdg_open(const std::string& target) {
    gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(target.c_str()), nullptr};
    GError* raw = nullptr;
    // Without G_SPAWN_DO_NOT_REAP_CHILD the child is reaped by GLib; nothing
    // waits for it or looks at its exit status.
    if (g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, &raw)) return {};
    ErrorPtr error(raw);
    return fail(std::string(error ? error->message : "xdg-open could not be started"));
}

}  // namespace

Result<void, std::string> open_with_system(const std::string& url) {
    GError* raw = nullptr;
    if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &raw)) return {};
    ErrorPtr error(raw);
    // Kept before the fallback runs, so that when both ways fail the caller reads both causes,
    // joined by "; ".
    std::string reason = error ? error->message : "no default program";
    auto spawned = spawn_xdg_open(url);
    if (spawned) return {};
    return fail(reason + "; " + spawned.error());
}

Result<void, std::string> show_file_in_manager(const std::filesystem::path& file) {
    GError* raw = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
    ErrorPtr bus_error(raw);
    // No bus, no URI and no reply all end in the folder fallback below; their error texts are
    // dropped.
    if (bus) {
        raw = nullptr;
        // Only absolute paths can become a URI, so a relative one yields null here and goes to the
        // fallback.
        gchar* uri = g_filename_to_uri(file.c_str(), nullptr, &raw);
        ErrorPtr uri_error(raw);
        if (uri) {
            GVariantBuilder items;
            g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
            g_variant_builder_add(&items, "s", uri);
            g_free(uri);
            raw = nullptr;
            // Blocks the calling thread for up to 10000 ms. g_variant_new consumes the builder and
            // the call consumes the floating tuple, so only the reply needs an unref.
            GVariant* reply = g_dbus_connection_call_sync(
                bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                "ShowItems", g_variant_new("(ass)", &items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
                &raw);
            ErrorPtr call_error(raw);
            if (reply) {
                g_variant_unref(reply);
                g_object_unref(bus);
                return {};
            }
        }
        g_object_unref(bus);
    }
    std::filesystem::path folder = file.parent_path();
    // A bare name such as "a.txt" has an empty parent path, which stands for the current
    // directory.
    if (folder.empty()) folder = ".";
    return spawn_xdg_open(folder.string());
}

Result<std::filesystem::path, std::string> user_download_dir() {
    std::error_code ec;
    if (const gchar* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); xdg && *xdg) {
        // With ec passed, a failed lookup reads as false instead of throwing, so a configured but
        // missing folder leads on to Downloads under home, then home itself.
        if (std::filesystem::is_directory(xdg, ec)) return std::filesystem::path(xdg);
    }
    const gchar* home = g_get_home_dir();
    if (home && *home) {
        std::filesystem::path downloads = std::filesystem::path(home) / "Downloads";
        if (std::filesystem::is_directory(downloads, ec)) return downloads;
        if (std::filesystem::is_directory(home, ec)) return std::filesystem::path(home);
    }
    return fail(std::string("neither the download folder nor the home folder exists"));
}

}  // namespace corvane::shell::platform
