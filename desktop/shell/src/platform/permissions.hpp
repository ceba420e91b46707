#pragma once
// What a page may use beyond the page itself: notifications, the
// microphone and the camera. The application's own pages may notify and
// record from the microphone (dictation), as any desktop program may; for
// the camera the shell asks the person, once per run. Other pages get
// nothing, and everything else a page could ask for (location, pointer
// lock, storage access of other sites, ...) is refused.
#include <array>
#include <mutex>
#include <optional>
#include <string_view>

namespace corvane::shell::platform {

enum class PagePermission { Notifications, Microphone, Camera, CameraAndMicrophone, Other };

enum class PermissionAnswer { Allow, Deny, Ask };

// The question put to the person, or empty for a kind that is never asked.
std::string_view permission_question(PagePermission kind);

// The decisions of this run. Any thread.
class PagePermissions {
public:
    // Deny for another page or a kind that is never asked; Allow for
    // notifications and the microphone of the application's pages; else
    // the remembered decision, or Ask when there is none yet.
    PermissionAnswer decide(PagePermission kind, bool app_page) const;
    // Keeps the person's answer for the rest of the run. A combined
    // camera-and-microphone answer counts for both devices.
    void remember(PagePermission kind, bool allowed);

private:
    static constexpr std::size_t kKinds = 4;
    mutable std::mutex mutex_;
    std::array<std::optional<bool>, kKinds> decided_{};
};

}  // namespace corvane::shell::platform
