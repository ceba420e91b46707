/*
 * Decides which links may leave for the system opener and opens them. Both the new-window hook and
 * the command filter through is_allowed_link and open the parsed URL's serialisation, not the text
 * they were given.
 */
#include "links.hpp"

#include "corvane/log.hpp"
#include "error_record.hpp"

namespace corvane::shell {

std::optional<url::Url> is_allowed_link(std::string_view text) {
    // Checked before parsing, so an overlong text costs no parse; exactly 8192 bytes still pass.
    if (text.size() > kMaxLinkBytes) return std::nullopt;
    auto parsed = url::parse(text);
    if (!parsed) return std::nullopt;
    const std::string& scheme = parsed->scheme();
    if (scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel") return std::move(parsed).value();
    return std::nullopt;
}

bool is_own_page(const platform::App& app, std::string_view text) {
    auto parsed = url::parse(text);
    return parsed && parsed->scheme() == app.app_scheme() && parsed->host_type() != url::HostType::None &&
           parsed->hostname() == app.app_host() && !parsed->port_number() && !parsed->includes_credentials();
}

void handle_new_window(platform::App& app, std::string_view requested, std::string_view page) {
    if (!is_own_page(app, page)) return;
    auto allowed = is_allowed_link(requested);
    if (!allowed) return;
    std::string serialised = allowed->href();
    // Can match only if app_scheme() is overridden to one of the allowed schemes: with "corvane",
    // is_allowed_link has already refused it.
    if (is_own_page(app, serialised)) return;
    auto opened = app.open_url(serialised);
    if (!opened) log::warn("corvane_desktop", "a link could not be opened", {{"error", opened.error()}});
}

platform::Answer open_link(platform::App& app, std::string_view link) {
    auto allowed = is_allowed_link(link);
    if (!allowed) return error_reply("refused");
    auto opened = app.open_url(allowed->href());
    if (!opened) {
        // The cause goes to the log; the page gets the bare code.
        log::warn("corvane_desktop::commands", "a link could not be opened", {{"error", opened.error()}});
        return error_reply("internal");
    }
    return platform::Answer::success();
}

}  // namespace corvane::shell
