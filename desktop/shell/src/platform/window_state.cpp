#include "platform/window_state.hpp"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace corvane::shell::platform {

std::string write_window_states(const WindowStates& states) {
    nlohmann::ordered_json root = nlohmann::ordered_json::object();
    for (const auto& [label, s] : states) {
        root[label] = {
            {"width", s.width},         {"height", s.height},   {"x", s.x},
            {"y", s.y},                 {"maximized", s.maximized}, {"visible", s.visible},
            {"decorated", s.decorated}, {"fullscreen", s.fullscreen},
        };
    }
    return root.dump();
}

namespace {
template <class T>
void read_member(const nlohmann::json& object, const char* name, T& out) {
    auto it = object.find(name);
    if (it == object.end()) return;
    if constexpr (std::is_same_v<T, bool>) {
        if (it->is_boolean()) out = it->get<bool>();
    } else {
        if (it->is_number_integer()) {
            auto v = it->get<std::int64_t>();
            if (v >= INT32_MIN && v <= INT32_MAX) out = static_cast<T>(v);
        }
    }
}
}  // namespace

WindowStates parse_window_states(std::string_view text) {
    WindowStates states;
    nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
    if (!root.is_object()) return states;
    for (const auto& [label, entry] : root.items()) {
        if (!entry.is_object()) continue;
        WindowState s;
        read_member(entry, "width", s.width);
        read_member(entry, "height", s.height);
        read_member(entry, "x", s.x);
        read_member(entry, "y", s.y);
        read_member(entry, "maximized", s.maximized);
        read_member(entry, "visible", s.visible);
        read_member(entry, "decorated", s.decorated);
        read_member(entry, "fullscreen", s.fullscreen);
        states.emplace(label, s);
    }
    return states;
}

WindowStates load_window_states(const std::filesystem::path& file) {
    // Close-on-exec, as every descriptor of the program: a program started
    // meanwhile must not inherit it.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    char buffer[16384];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return parse_window_states(text);
}

Result<void, std::string> save_window_states(const std::filesystem::path& file, const WindowStates& states) {
    std::error_code ec;
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), ec);
        if (ec) return fail(ec.message());
    }
    std::filesystem::path tmp = file;
    tmp.replace_extension("json.tmp");
    {
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) return fail(std::string("cannot write ") + tmp.string() + ": " + std::strerror(errno));
        std::string text = write_window_states(states);
        std::string_view left = text;
        while (!left.empty()) {
            ssize_t n = ::write(fd, left.data(), left.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                int error = errno;
                ::close(fd);
                return fail(std::string("cannot write ") + tmp.string() + ": " + std::strerror(error));
            }
            left.remove_prefix(static_cast<std::size_t>(n));
        }
        if (::close(fd) != 0) return fail(std::string("cannot write ") + tmp.string() + ": " + std::strerror(errno));
    }
    std::filesystem::rename(tmp, file, ec);
    if (ec) return fail(ec.message());
    return {};
}

RestoredState restore_state(const WindowState& saved, unsigned flags, std::optional<std::int32_t> min_width,
                            std::optional<std::int32_t> min_height) {
    RestoredState r;
    if ((flags & kStateSize) && saved.width > 0 && saved.height > 0) {
        r.width = std::max(saved.width, min_width.value_or(1));
        r.height = std::max(saved.height, min_height.value_or(1));
    }
    if (flags & kStatePosition) {
        r.x = saved.x;
        r.y = saved.y;
    }
    if (flags & kStateMaximized) r.maximized = saved.maximized;
    if (flags & kStateVisible) r.visible = saved.visible;
    if (flags & kStateDecorations) r.decorated = saved.decorated;
    if (flags & kStateFullscreen) r.fullscreen = saved.fullscreen;
    return r;
}

}  // namespace corvane::shell::platform
