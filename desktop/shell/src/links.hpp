#pragma once
// External links: the one policy by which links leave the application for
// the system's default programs (http, https, mailto, tel), used by the
// `open_link` command and by the main window's new-window hook.
#include "corvane/url.hpp"
#include "platform/app.hpp"

#include <cstddef>
#include <optional>
#include <string_view>

namespace corvane::shell {

inline constexpr std::size_t kMaxLinkBytes = 8192;

// The parsed URL when the text is an absolute URL of an allowed scheme and at
// most 8192 bytes long; its serialisation is what gets opened.
std::optional<url::Url> is_allowed_link(std::string_view text);

// True when the URL is one of the application's own pages: its origin is the
// application's (scheme and host, no port).
bool is_own_page(const platform::App& app, std::string_view url);

// The main window's new-window hook: when the asking page is one of the
// application's own, opens an allowed link that does not lead to the
// application's own pages with the system opener. A page the window has
// navigated to elsewhere opens nothing. The new window itself is always
// denied.
void handle_new_window(platform::App& app, std::string_view requested, std::string_view page);

// Command body: "refused" for a link the policy refuses, "internal" when the
// system opener fails.
platform::Answer open_link(platform::App& app, std::string_view link);

}  // namespace corvane::shell
