#pragma once
// The operating system's programs the shell hands things to: the default
// program for a URL, and the file manager showing a file selected. Both may
// be called from any thread; neither waits for the program it starts.
#include "corvane/result.hpp"

#include <filesystem>
#include <string>

namespace corvane::shell::platform {

// Opens the URL with the user's default program for its scheme.
Result<void, std::string> open_with_system(const std::string& url);

// Shows the file selected in its folder in the file manager.
Result<void, std::string> show_file_in_manager(const std::filesystem::path& file);

// The user's download folder: the XDG download directory (user-dirs.dirs)
// when it is set and exists; else $HOME/Downloads when that exists; else
// $HOME. An error when none of them is a folder.
Result<std::filesystem::path, std::string> user_download_dir();

}  // namespace corvane::shell::platform
