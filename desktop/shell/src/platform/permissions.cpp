#include "platform/permissions.hpp"

namespace corvane::shell::platform {

namespace {
std::size_t slot(PagePermission kind) { return static_cast<std::size_t>(kind); }
}  // namespace

std::string_view permission_question(PagePermission kind) {
    switch (kind) {
    case PagePermission::Microphone: return "Brindlecast wants to use your microphone.";
    case PagePermission::Camera: return "Brindlecast wants to use your camera.";
    case PagePermission::CameraAndMicrophone: return "Brindlecast wants to use your camera and microphone.";
    case PagePermission::Notifications:
    case PagePermission::Other: break;
    }
    return {};
}

PermissionAnswer PagePermissions::decide(PagePermission kind, bool app_page) const {
    if (!app_page || kind == PagePermission::Other) return PermissionAnswer::Deny;
    // The program's own notifications and microphone, as any desktop
    // program's: whether a desktop program may record at all is the
    // system's privacy setting, which the page reports when it refuses.
    if (kind == PagePermission::Notifications || kind == PagePermission::Microphone) return PermissionAnswer::Allow;
    std::lock_guard lock(mutex_);
    std::optional<bool> decided = decided_[slot(kind)];
    if (kind == PagePermission::CameraAndMicrophone && !decided) {
        // The pair follows the two devices once both are decided; refusing
        // either refuses the pair.
        std::optional<bool> camera = decided_[slot(PagePermission::Camera)];
        std::optional<bool> microphone = decided_[slot(PagePermission::Microphone)];
        if (camera == false || microphone == false)
            decided = false;
        else if (camera && microphone)
            decided = true;
    }
    if (!decided) return PermissionAnswer::Ask;
    return *decided ? PermissionAnswer::Allow : PermissionAnswer::Deny;
}

void PagePermissions::remember(PagePermission kind, bool allowed) {
    if (kind == PagePermission::Other) return;
    std::lock_guard lock(mutex_);
    decided_[slot(kind)] = allowed;
    if (kind == PagePermission::CameraAndMicrophone) {
        decided_[slot(PagePermission::Camera)] = allowed;
        decided_[slot(PagePermission::Microphone)] = allowed;
    }
}

}  // namespace corvane::shell::platform
