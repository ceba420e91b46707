// The ten update commands: update_check on the run time's workers, the nine
// others synchronously (on the event-loop thread, or on the blocking pool for
// the five that may write the state file).
#include "corvane/log.hpp"
#include "error_record.hpp"
#include "update/mod.hpp"

namespace corvane::shell::update {

namespace {

constexpr const char* kStateKey = "updates";
constexpr const char* kTarget = "corvane_desktop::update::commands";
constexpr std::int64_t kRemindAfterSeconds = 14400;

using platform::Answer;

// "mandatory" when the stored Offer is mandatory.
std::optional<std::string_view> mandatory_refusal(Updates& updates) {
    bool mandatory = updates.with_offer([](std::optional<Offer>& o) { return o && o->release.mandatory; });
    if (mandatory) return "mandatory";
    return std::nullopt;
}

Answer success() { return Answer::success(); }

}  // namespace

Answer update_details(platform::Invocation& call) {
    platform::App& app = call.app();
    auto updates = call.state<Updates>(kStateKey);
    if (!updates) return updates.error();
    auto language = call.string_arg("language");
    if (!language) return language.error();
    std::string current = running_version(app);
    return Answer::success((*updates)->details(current, *language));
}

Answer update_progress(platform::Invocation& call) {
    auto updates = call.state<Updates>(kStateKey);
    if (!updates) return updates.error();
    return Answer::success(write_progress_json((*updates)->progress()));
}

Answer update_install(platform::Invocation& call) {
    platform::App& app = call.app();
    auto updates = call.state<Updates>(kStateKey);
    if (!updates) return updates.error();
    if (!(*updates)->offered_version()) return error_reply("no_update");
    start_install(app, *updates);
    return success();
}

Answer update_later(platform::Invocation& call) {
    platform::App& app = call.app();
    auto updates = call.state<Updates>(kStateKey);
    if (!updates) return updates.error();
    Updates& u = **updates;
    if (auto refused = mandatory_refusal(u)) return error_reply(*refused);
    std::int64_t remind_after = u.clock() + kRemindAfterSeconds;
    bool saved = u.with_state([&](cu::StateFile& s) {
        s.stored.remind_after = remind_after;
        return cu::save_update_state(s).ok();
    });
    if (!saved) return error_reply("internal");
    close_update_window(app);
    return success();
}

Answer update_skip(platform::Invocation& call) {
    platform::App& app = call.app();
    auto updates = call.state<Updates>(kStateKey);
    if (!updates) return updates.error();
    Updates& u = **updates;
    if (auto refused = mandatory_refusal(u)) return error_reply(*refused);
    auto version = u.offered_version();
    if (!version) return error_reply("no_update");
    bool skipped = u.with_state([&](cu::StateFile& s) { return cu::skip_version(s, *version).ok(); });
    if (!skipped) return error_reply("internal");
    close_update_window(app);
    return success();
}

Answer update_next_launch(platform::Invocation& call) {
    platform::App& app = call.app();
    auto updates = call.state<Updates>(kStateKey);
    if (!updates) return updates.error();
    Updates& u = **updates;
    auto version = u.offered_version();
    if (!version) return error_reply("no_update");
    bool saved = u.with_state([&](cu::StateFile& s) {
        s.stored.on_next_launch = *version;
        return cu::save_update_state(s).ok();
    });
    if (!saved) return error_reply("internal");
    close_update_window(app);
    return success();
}

Answer update_dismiss(platform::Invocation& call) {
    platform::App& app = call.app();
    auto updates = call.state<Updates>(kStateKey);
    if (!updates) return updates.error();
    (*updates)->with_installed([](std::optional<cu::Verified>& i) { i.reset(); });
    (*updates)->with_returned_from([](std::optional<std::string>& r) { r.reset(); });
    close_update_window(app);
    return success();
}

Answer update_activity(platform::Invocation& call) {
    auto updates = call.state<Updates>(kStateKey);
    if (!updates) return updates.error();
    auto busy = call.bool_arg("busy");
    if (!busy) return busy.error();
    (*updates)->set_busy(*busy);
    return success();
}

Answer update_healthy(platform::Invocation& call) {
    platform::App& app = call.app();
    auto updates = call.state<Updates>(kStateKey);
    if (!updates) return updates.error();
    std::string running = running_version(app);
    auto ended = (*updates)->with_state([&](cu::StateFile& s) { return cu::note_healthy(s, running); });
    if (!ended) {
        log::warn(kTarget, "health could not be noted", {{"error", ended.error().message}});
    } else if (*ended) {
        log::info(kTarget, "the new version is healthy", {{"version", running}});
        remove_kept_installer(app);
    }
    return success();
}

asio::awaitable<Answer> update_check(platform::Invocation& call) {
    auto updates = call.state<Updates>(kStateKey);
    if (!updates) co_return updates.error();
    auto outcome = co_await check_for_update(call.app(), true);
    if (!outcome) co_return error_reply(outcome.error());
    co_return Answer::success(std::string(check_outcome_text(*outcome)));
}

}  // namespace corvane::shell::update
