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

// The main window's download hook.
bool record_download(platform::App& app, const platform::DownloadEvent& event);

// Command bodies.
platform::Answer watch_downloads(Downloads& downloads, std::shared_ptr<platform::Channel> on_saved);
platform::Answer reveal_download(platform::App& app, Downloads& downloads, std::uint64_t id);

}  // namespace corvane::shell
