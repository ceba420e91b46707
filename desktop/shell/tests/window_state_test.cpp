/*
 * Checks how window states are saved as JSON by window label, read back, and turned into the
 * values a window is restored with. The file tests go through save and load in a temporary folder,
 * while the parsing and restore tests work on values in memory. Damaged input has to yield
 * defaults field by field instead of failing as a whole.
 */
#include "platform/window_state.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace corvane::shell::platform {
namespace {

class TempDir {
public:
    TempDir() {
        // mkdtemp overwrites the X characters in place, so the template must be a writable string.
        std::string tmpl = (std::filesystem::temp_directory_path() / "corvane-ws-XXXXXX").string();
        path_ = mkdtemp(tmpl.data());
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

TEST(WindowStateFile, RoundTripThroughTheFile) {
    TempDir dir;
    WindowStates states = {
        {"main", {1440, 900, 10, 20, true, true, true, false}},
        {"updater", {560, 460, -300, 5, false, false, false, true}},
    };
    // The "nested" folder does not exist yet, so saving has to create it.
    auto file = dir.path() / "nested" / ".window-state.json";
    ASSERT_TRUE(save_window_states(file, states));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "nested" / ".window-state.json.tmp"));
    EXPECT_EQ(load_window_states(file), states);
}

TEST(WindowStateFile, JsonFormByLabel) {
    WindowStates states = {{"main", {1440, 900, 0, 0, true, true, true, false}}};
    EXPECT_EQ(write_window_states(states),
              R"({"main":{"width":1440,"height":900,"x":0,"y":0,"maximized":true,"visible":true,)"
              R"("decorated":true,"fullscreen":false}})");
}

TEST(WindowStateFile, DamagedTextsGiveWhatCanBeRead) {
    EXPECT_TRUE(parse_window_states("").empty());
    EXPECT_TRUE(parse_window_states("{not json").empty());
    EXPECT_TRUE(parse_window_states("[1,2]").empty());
    // Width is text, x is too large for an integer and maximized is a number, so each falls back
    // to its default while height stays 700. "odd" is no object and is dropped.
    WindowStates partial = parse_window_states(
        R"({"main":{"width":"wide","height":700,"x":1e99,"maximized":1,"visible":false},"odd":5})");
    ASSERT_EQ(partial.size(), 1u);
    const WindowState& main = partial.at("main");
    EXPECT_EQ(main.width, 0);
    EXPECT_EQ(main.height, 700);
    EXPECT_EQ(main.x, 0);
    EXPECT_FALSE(main.maximized);
    EXPECT_FALSE(main.visible);
    EXPECT_TRUE(main.decorated);
    EXPECT_TRUE(load_window_states("/nonexistent/.window-state.json").empty());
}

TEST(WindowStateRestore, FlagsSelectWhatIsRestoredAndSizeKeepsTheMinimum) {
    // The saved 500 x 300 lies below the minimum of 960 x 600, so both sides are raised.
    WindowState saved{500, 300, 40, 50, false, true, false, true};
    RestoredState all = restore_state(saved, kStateAll, 960, 600);
    EXPECT_EQ(all.width, 960);
    EXPECT_EQ(all.height, 600);
    EXPECT_EQ(all.x, 40);
    EXPECT_EQ(all.y, 50);
    EXPECT_EQ(all.maximized, false);
    EXPECT_EQ(all.decorated, false);
    EXPECT_EQ(all.fullscreen, true);

    // Without a minimum the saved width of 500 is kept.
    RestoredState size_only = restore_state(saved, kStateSize, std::nullopt, std::nullopt);
    EXPECT_EQ(size_only.width, 500);
    EXPECT_FALSE(size_only.x);
    EXPECT_FALSE(size_only.maximized);
    EXPECT_FALSE(size_only.fullscreen);

    // A saved entry without a size leaves the configured size.
    RestoredState no_size = restore_state(WindowState{}, kStateAll, 960, 600);
    EXPECT_FALSE(no_size.width);
    EXPECT_FALSE(no_size.height);
}

}  // namespace
}  // namespace corvane::shell::platform
