#pragma once
// Window-state persistence: the size, position and maximized, visible,
// decorated and full-screen state of each window, kept by label in one JSON
// file in the application data folder, restored when a window is created and
// written when the application exits.
#include "corvane/result.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::shell::platform {

// Which kinds of state are saved and restored.
enum StateFlags : unsigned {
    kStateSize = 1,
    kStatePosition = 2,
    kStateMaximized = 4,
    kStateVisible = 8,
    kStateDecorations = 16,
    kStateFullscreen = 32,
    kStateAll = 63,
};

struct WindowState {
    // Inner size and position of the window when neither maximized nor full
    // screen, in logical pixels.
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool maximized = false;
    bool visible = true;
    bool decorated = true;
    bool fullscreen = false;

    friend bool operator==(const WindowState&, const WindowState&) = default;
};

using WindowStates = std::map<std::string, WindowState, std::less<>>;

// The JSON text of the file: an object keyed by window label.
std::string write_window_states(const WindowStates& states);
// Reads the file's text. Entries that are not objects, or members of the
// wrong type, are skipped; a text that is not JSON gives no entries.
WindowStates parse_window_states(std::string_view text);

// Reads the file; a missing or unreadable file gives no entries.
WindowStates load_window_states(const std::filesystem::path& file);
// Writes "<file>.tmp"-style under the name with the extension "json.tmp" and
// moves it over the old file; creates the folder when needed.
Result<void, std::string> save_window_states(const std::filesystem::path& file, const WindowStates& states);

// What a window built from a configuration should apply when a saved state
// exists: the fields that the flags select, with the size raised to the
// minimum size.
struct RestoredState {
    std::optional<std::int32_t> width, height;
    std::optional<std::int32_t> x, y;
    std::optional<bool> maximized, visible, decorated, fullscreen;
};
RestoredState restore_state(const WindowState& saved, unsigned flags, std::optional<std::int32_t> min_width,
                            std::optional<std::int32_t> min_height);

}  // namespace corvane::shell::platform
