/*
 * Gives each accepted download a new file, keeps a register of successful ones and reports
 * finished ones to the page. The hook record_download runs on a request, where it reduces the
 * suggested name to one component and reserves a path, and again at the end, where it stores the
 * path under a new id and sends a notice over the channel set by watch_downloads. The notice
 * carries the id and the name but not the path; reveal_download turns the id back into a path.
 * These functions share the register under one mutex and leave its contents alone once it is
 * poisoned.
 */
#include "downloads/mod.hpp"

#include "corvane/log.hpp"
#include "error_record.hpp"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace corvane::shell {

std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    while (i < n) {
        unsigned char b = byte(i);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        // Length of the sequence and the allowed range of its second byte.
        std::size_t len = 0;
        // The narrower bounds for the second byte keep out overlong forms (after E0 and F0),
        // surrogates (after ED) and values above U+10FFFF (after F4).
        unsigned char lo = 0x80, hi = 0xBF;
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            if (b == 0xE0) lo = 0xA0;
            if (b == 0xED) hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            if (b == 0xF0) lo = 0x90;
            if (b == 0xF4) hi = 0x8F;
        } else {
            out += kReplacement;
            ++i;
            continue;
        }
        // Take the longest valid prefix; an incomplete one is replaced once.
        std::size_t k = 1;
        // Stops at the first byte that does not fit, which is then read afresh as a possible
        // start. E2 82 41 gives one U+FFFD followed by "A"; ED A0 80 gives three, since A0 is
        // already out of range after ED. As k is at least 1, the outer loop always advances.
        while (k < len && i + k < n) {
            unsigned char c = byte(i + k);
            unsigned char min = k == 1 ? lo : 0x80;
            unsigned char max = k == 1 ? hi : 0xBF;
            if (c < min || c > max) break;
            ++k;
        }
        if (k == len) {
            out.append(bytes.substr(i, len));
        } else {
            out += kReplacement;
        }
        i += k;
    }
    return out;
}

std::optional<std::string> download_name(const std::filesystem::path& path) {
    // The last component, ignoring trailing separators and "." components;
    // ".." and the root are not names.
    const std::string& text = path.native();
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // The bound includes text.size() so that a path ending in a slash gets one last, empty part,
    // which is dropped: "a/b/" yields "b".
    while (start <= text.size()) {
        std::size_t slash = text.find('/', start);
        std::size_t end = slash == std::string::npos ? text.size() : slash;
        std::string_view part(text.data() + start, end - start);
        if (!part.empty() && part != ".") parts.push_back(part);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    if (parts.empty() || parts.back() == "..") return std::nullopt;
    return utf8_lossy(parts.back());
}

std::string download_notice(std::optional<std::uint64_t> id, const std::optional<std::string>& name, bool success) {
    // The keys are created here in their final order and later assignments keep that order. An id
    // or name that is not given stays null.
    nlohmann::ordered_json notice = {{"id", nullptr}, {"name", nullptr}, {"success", success}};
    if (id) notice["id"] = *id;
    if (name) notice["name"] = *name;
    // Without the replace handler, dump throws on invalid UTF-8, and an exception that passes the
    // guard in record_download would poison the register.
    return notice.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string safe_download_name(std::string_view suggested) {
    // Converting first makes the byte tests below sound: in valid UTF-8 each byte of a multi-byte
    // character is 0x80 or above, so none can be taken for a separator or a control character.
    std::string text = utf8_lossy(suggested);
    // The last component only, whichever separator the server used.
    std::size_t slash = text.find_last_of("/\\");
    if (slash != std::string::npos) text.erase(0, slash + 1);
    std::string name;
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) continue;
        name += c;
    }
    // No name that is all dots or white space (".", "..", "  ").
    bool meaningful = false;
    // Runs after control characters are gone, because removing them can leave only dots: "."
    // followed by a tab and "." becomes "..".
    for (char c : name) meaningful = meaningful || (c != '.' && c != ' ');
    if (!meaningful) return "download";
    // Keep it within the file system's 255 bytes, with room for " (n)".
    while (name.size() > 200) {
        // Drops whole characters, so the name stays valid UTF-8. With 67 three-byte characters
        // (201 bytes), one byte is popped, then the remaining continuation byte and the lead byte,
        // which leaves 198.
        name.pop_back();
        while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80) name.pop_back();
        if (!name.empty() && static_cast<unsigned char>(name.back()) >= 0xC0) name.pop_back();
    }
    return name;
}

std::string numbered_name(std::string_view name, unsigned n) {
    std::size_t dot = name.rfind('.');
    // ".profile" has no extension; "data.tar.gz" numbers before ".tar".
    if (dot != std::string_view::npos && dot > 0) {
        // In "data.tar.gz" the last dot is at 8 and ".tar." starts at 4; as 4 + 4 is 8, the number
        // goes in at 4.
        std::size_t tar = name.rfind(".tar.", dot);
        if (tar != std::string_view::npos && tar > 0 && tar + 4 == dot) dot = tar;
    }
    if (dot == 0 || dot == std::string_view::npos) dot = name.size();
    std::string out(name.substr(0, dot));
    out += " (" + std::to_string(n) + ")";
    out += name.substr(dot);
    return out;
}

Result<std::filesystem::path, std::string> reserve_download_path(const std::filesystem::path& folder,
                                                                 std::string_view suggested) {
    std::string name = safe_download_name(suggested);
    for (unsigned n = 0; n < 10000; ++n) {
        std::filesystem::path candidate = folder / (n == 0 ? name : numbered_name(name, n));
        // O_EXCL makes the check and the creation one step, so two requests cannot win the same
        // name. An existing symbolic link counts as taken too.
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        // The empty file stays behind to hold the name; only the descriptor is closed.
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        // Only a taken name is worth another number. Other errors, such as a missing folder, end
        // the search at once.
        if (errno == EEXIST) continue;
        return fail(candidate.string() + ": " + std::strerror(errno));
    }
    return fail(std::string("no free file name for ") + name);
}

bool record_download(platform::App& app, platform::DownloadEvent& event) {
    if (event.kind == platform::DownloadEvent::Kind::Requested) {
        auto folder = app.download_dir();
        if (!folder) {
            log::warn("corvane_desktop::downloads", "there is no folder to save downloads in",
                      {{"error", folder.error()}});
            return false;
        }
        std::string suggested = event.suggested_name;
        // The path the event came with serves only as a source for a name; it is replaced by the
        // reserved one below.
        if (suggested.empty() && event.path) suggested = event.path->filename().string();
        auto reserved = reserve_download_path(*folder, suggested);
        if (!reserved) {
            log::warn("corvane_desktop::downloads", "the download could not be saved", {{"error", reserved.error()}});
            return false;
        }
        event.path = std::move(reserved).value();
        return true;
    }

    auto downloads = app.state().get<Downloads>();
    if (!downloads) {
        // main registers the register before any window exists.
        std::abort();
    }
    auto guard = downloads->lock();
    if (guard.poisoned()) return true;

    std::optional<std::string> name;
    if (event.path) name = download_name(*event.path);

    std::optional<std::uint64_t> id;
    if (event.success && event.path) {
        // Ids start at 1 and are not reused. After 33 successes the register holds 2 to 33, and id
        // 1 is no longer found. A failed download uses up no id.
        id = guard->last_id + 1;
        guard->last_id = *id;
        guard->records.push_back(DownloadRecord{*id, *event.path});
        if (guard->records.size() > Downloads::kCapacity) guard->records.pop_front();
    }
    if (guard->channel) {
        // Sent with the lock held, so notices leave in id order and the channel cannot be swapped
        // meanwhile. The mutex is not recursive: a send must not re-enter the register on this
        // thread.
        if (!guard->channel->send(download_notice(id, name, event.success))) {
            log::debug("corvane_desktop::downloads", "no window listens for downloads");
        }
    }
    return true;
}

platform::Answer watch_downloads(Downloads& downloads, std::shared_ptr<platform::Channel> on_saved) {
    auto guard = downloads.lock();
    if (guard.poisoned()) return platform::Answer::success();
    // The register has room for one channel, so a later call replaces the earlier one. Past
    // downloads are not announced again.
    guard->channel = std::move(on_saved);
    return platform::Answer::success();
}

platform::Answer reveal_download(platform::App& app, Downloads& downloads, std::uint64_t id) {
    std::optional<std::filesystem::path> path;
    {
        // The path is copied out and the lock released at the end of this block, so that opening
        // the file manager does not hold up the download hook.
        auto guard = downloads.lock();
        if (guard.poisoned()) return error_reply("not_found");
        for (const DownloadRecord& record : guard->records) {
            if (record.id == id) {
                path = record.path;
                break;
            }
        }
    }
    if (!path) return error_reply("not_found");
    auto shown = app.show_in_folder(*path);
    if (!shown) {
        log::warn("corvane_desktop::commands", "the download folder did not open", {{"error", shown.error()}});
        return error_reply("not_opened");
    }
    return platform::Answer::success();
}

}  // namespace corvane::shell
