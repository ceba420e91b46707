#pragma once
// The downloads register: the main window's finished downloads, the last 32
// successful ones kept with their paths, each finished download announced to
// the page over the channel it registered with `watch_downloads`, and a kept
// file shown selected in the file manager with `reveal_download`.
#include "platform/app.hpp"

#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::shell {

struct DownloadRecord {
    std::uint64_t id = 0;
    std::filesystem::path path;
};

class Downloads {
public:
    static constexpr std::size_t kCapacity = 32;

    struct Fields {
        std::deque<DownloadRecord> records;  // oldest first
        std::uint64_t last_id = 0;
        std::shared_ptr<platform::Channel> channel;
    };

    // Holds the lock. A holder that leaves by an exception marks the lock
    // poisoned for every later holder.
    class Guard {
    public:
        Guard(Downloads& owner) : owner_(owner), lock_(owner.mutex_), exceptions_(std::uncaught_exceptions()) {}
        ~Guard() {
            if (std::uncaught_exceptions() > exceptions_) owner_.poisoned_ = true;
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        bool poisoned() const { return owner_.poisoned_; }
        Fields& operator*() { return owner_.fields_; }
        Fields* operator->() { return &owner_.fields_; }

    private:
        Downloads& owner_;
        std::lock_guard<std::mutex> lock_;
        int exceptions_;
    };

    Guard lock() { return Guard(*this); }

private:
    std::mutex mutex_;
    bool poisoned_ = false;
    Fields fields_;
};

// The final component of a path as text (invalid UTF-8 replaced by U+FFFD);
// none when the path has no final component ("/", "a/..").
std::optional<std::string> download_name(const std::filesystem::path& path);

// Bytes as UTF-8 text, each maximal invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// {"id":..,"name":..,"success":..} as compact JSON text, keys in this order.
std::string download_notice(std::optional<std::uint64_t> id, const std::optional<std::string>& name, bool success);

// The suggested file name made one safe name for the download folder: only
// its last path component, without control characters, never "", "." or
// ".."; "download" when nothing usable is left.
std::string safe_download_name(std::string_view suggested);

// The name with " (n)" before its extension, as browsers number a second
// file of the same name: "report.odt" -> "report (1).odt", "notes" ->
// "notes (1)", ".profile" -> ".profile (1)", "data.tar.gz" -> "data (1).tar.gz".
std::string numbered_name(std::string_view name, unsigned n);

// Creates a new empty file in the folder named after the suggestion, or the
// first free numbered name when that one exists, and returns its path. It
// never opens, truncates or replaces a file that exists (the file is created
// exclusively, so two downloads of one name get two files).
Result<std::filesystem::path, std::string> reserve_download_path(const std::filesystem::path& folder,
                                                                 std::string_view suggested);

// The main window's download hook. A requested download is given a new file
// of its own in the user's download folder (event.path); it is refused when
// none can be made there.
bool record_download(platform::App& app, platform::DownloadEvent& event);

// Command bodies.
platform::Answer watch_downloads(Downloads& downloads, std::shared_ptr<platform::Channel> on_saved);
platform::Answer reveal_download(platform::App& app, Downloads& downloads, std::uint64_t id);

}  // namespace corvane::shell
