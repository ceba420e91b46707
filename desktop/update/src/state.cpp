#include "record_json.hpp"

#include <corvane/update/state.hpp>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace corvane::update {
namespace {

using detail::read_optional_text;
using detail::read_text;
using detail::record_object;

IoError io_error(const std::error_code& code) { return IoError{code.message(), code}; }

IoError io_error(int err) { return io_error(std::error_code(err, std::system_category())); }

bool read_trial(const json::Value& v, Trial& out, std::string& err) {
    if (!record_object(v, "Trial", err)) return false;
    bool has_version = false, has_previous = false, has_starts = false;
    for (const auto& [name, value] : v.members) {
        if (name == "version") {
            if (!read_text(value, name, out.version, err)) return false;
            has_version = true;
        } else if (name == "previous") {
            if (!read_text(value, name, out.previous, err)) return false;
            has_previous = true;
        } else if (name == "starts") {
            const auto n = json::as_u64(value);
            if (!n || *n > 255) {
                err = "member \"starts\" must be an integer from 0 to 255";
                return false;
            }
            out.starts = static_cast<std::uint8_t>(*n);
            has_starts = true;
        }
    }
    if (!has_version || !has_previous || !has_starts) {
        err = "Trial needs version, previous and starts";
        return false;
    }
    return true;
}

bool read_verified(const json::Value& v, Verified& out, std::string& err) {
    if (!record_object(v, "Verified", err)) return false;
    bool has_version = false, has_channel = false, has_mandatory = false, has_rollback = false, has_notes = false;
    for (const auto& [name, value] : v.members) {
        if (name == "version") {
            if (!read_text(value, name, out.version, err)) return false;
            has_version = true;
        } else if (name == "channel") {
            if (!read_text(value, name, out.channel, err)) return false;
            has_channel = true;
        } else if (name == "released_at") {
            if (!read_optional_text(value, name, out.released_at, err)) return false;
        } else if (name == "mandatory") {
            if (!detail::read_bool(value, name, out.mandatory, err)) return false;
            has_mandatory = true;
        } else if (name == "rollback") {
            if (!detail::read_bool(value, name, out.rollback, err)) return false;
            has_rollback = true;
        } else if (name == "size") {
            if (value.is_null()) {
                out.size.reset();
            } else if (const auto n = json::as_u64(value)) {
                out.size = *n;
            } else {
                err = "member \"size\" must be a non-negative integer that fits 64 bits, or null";
                return false;
            }
        } else if (name == "notes") {
            if (!detail::read_notes(value, out.notes, err)) return false;
            has_notes = true;
        }
    }
    if (!has_version || !has_channel || !has_mandatory || !has_rollback || !has_notes) {
        err = "Verified needs version, channel, mandatory, rollback and notes";
        return false;
    }
    return true;
}

bool stored_from(const json::Value& v, Stored& out, std::string& err) {
    if (!record_object(v, "the update state", err)) return false;
    bool has_id = false;
    for (const auto& [name, value] : v.members) {
        if (name == "install_id") {
            if (!read_text(value, name, out.install_id, err)) return false;
            has_id = true;
        } else if (name == "skipped") {
            if (!detail::read_text_list(value, name, out.skipped, err)) return false;
        } else if (name == "remind_after") {
            if (value.is_null()) {
                out.remind_after.reset();
            } else if (const auto n = json::as_i64(value)) {
                out.remind_after = *n;
            } else {
                err = "member \"remind_after\" must be a signed 64-bit integer or null";
                return false;
            }
        } else if (name == "on_next_launch") {
            if (!read_optional_text(value, name, out.on_next_launch, err)) return false;
        } else if (name == "last_version") {
            if (!read_optional_text(value, name, out.last_version, err)) return false;
        } else if (name == "installing") {
            if (value.is_null()) {
                out.installing.reset();
            } else {
                Verified verified;
                if (!read_verified(value, verified, err)) return false;
                out.installing = std::move(verified);
            }
        } else if (name == "trial") {
            if (value.is_null()) {
                out.trial.reset();
            } else {
                Trial trial;
                if (!read_trial(value, trial, err)) return false;
                out.trial = std::move(trial);
            }
        }
    }
    if (!has_id) {
        err = "member \"install_id\" is missing";
        return false;
    }
    return true;
}

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string data;
    char buf[16384];
    while (true) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        data.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return data;
}

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool contains(const std::vector<std::string>& list, std::string_view text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

}  // namespace

bool system_random_bytes(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (done == out.size()) return true;
    // The kernel's random device, for kernels without the system call.
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    done = 0;
    while (done < out.size()) {
        const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return done == out.size();
}

std::string make_install_id(std::span<const std::uint8_t, 16> random) {
    static constexpr char hex[] = "0123456789abcdef";
    std::uint8_t b[16];
    std::copy(random.begin(), random.end(), b);
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
    std::string id;
    id.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
        id += hex[b[i] >> 4];
        id += hex[b[i] & 0x0F];
    }
    return id;
}

Result<Stored, std::string> read_stored(std::string_view text) {
    return detail::read_record<Stored>(text, stored_from);
}

std::string write_stored(const Stored& s) {
    std::string out;
    detail::Writer w{out};
    w.open_object();
    w.key("install_id");
    w.text(s.install_id);
    w.key("skipped");
    w.text_list(s.skipped);
    w.key("remind_after");
    if (s.remind_after) w.integer(*s.remind_after); else w.null();
    w.key("on_next_launch");
    if (s.on_next_launch) w.text(*s.on_next_launch); else w.null();
    w.key("last_version");
    if (s.last_version) w.text(*s.last_version); else w.null();
    w.key("installing");
    if (s.installing) detail::write_verified(w, *s.installing); else w.null();
    w.key("trial");
    if (s.trial) {
        w.open_object();
        w.key("version");
        w.text(s.trial->version);
        w.key("previous");
        w.text(s.trial->previous);
        w.key("starts");
        w.integer(static_cast<unsigned>(s.trial->starts));
        w.close_object();
    } else {
        w.null();
    }
    w.close_object();
    return out;
}

Result<StateFile, IoError> load_update_state(const std::filesystem::path& path, const RandomSource& random) {
    std::optional<Stored> stored;
    if (const auto text = read_whole_file(path)) {
        if (auto read = read_stored(*text); read && !read->install_id.empty()) stored = std::move(*read);
    }
    if (!stored) {
        std::uint8_t bytes[16];
        if (!random || !random(std::span<std::uint8_t>(bytes))) {
            return fail(IoError{std::string(no_random_bytes_message), std::make_error_code(std::errc::io_error)});
        }
        stored = Stored{};
        stored->install_id = make_install_id(std::span<const std::uint8_t, 16>(bytes));
    }
    StateFile state{path, std::move(*stored)};
    if (auto saved = save_update_state(state); !saved) return fail(std::move(saved).error());
    return state;
}

Result<void, IoError> save_update_state(const StateFile& state) {
    const std::filesystem::path& path = state.path;
    const std::filesystem::path dir = path.parent_path();
    if (!dir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec) return fail(io_error(ec));
    }
    std::filesystem::path tmp = path;
    tmp.replace_extension(".json.tmp");

    const std::string text = write_stored(state.stored);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail(io_error(errno));
    // The content must be on disk before the rename makes it the record, or a
    // power loss could leave an empty file under the final name.
    if (!write_all(fd, text) || ::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        return fail(io_error(err));
    }
    if (::close(fd) != 0) return fail(io_error(errno));
    if (::rename(tmp.c_str(), path.c_str()) != 0) return fail(io_error(errno));
    // The rename has made the new record the file's: from here on the save
    // has succeeded. Syncing the folder only hastens the rename to the disk;
    // should it fail, the record is still the one that is read next.
    const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        (void)::fsync(dfd);
        ::close(dfd);
    }
    return {};
}

Result<void, IoError> note_installing(StateFile& state, const Verified& release) {
    state.stored.installing = release;
    return save_update_state(state);
}

Result<void, IoError> begin_trial(StateFile& state, std::string_view version, std::string_view previous) {
    state.stored.trial = Trial{std::string(version), std::string(previous), 0};
    return save_update_state(state);
}

bool should_offer(const Stored& stored, const Verified& release, std::int64_t now) {
    if (release.mandatory) return true;
    if (contains(stored.skipped, release.version)) return false;
    return !stored.remind_after || now >= *stored.remind_after;
}

Result<void, IoError> abandon_trial(StateFile& state) {
    state.stored.trial.reset();
    return save_update_state(state);
}

Result<std::optional<std::string>, IoError> take_on_next_launch(StateFile& state) {
    std::optional<std::string> taken = std::move(state.stored.on_next_launch);
    state.stored.on_next_launch.reset();
    if (!taken) return std::optional<std::string>{};
    if (auto saved = save_update_state(state); !saved) return fail(std::move(saved).error());
    return taken;
}

Result<void, IoError> skip_version(StateFile& state, std::string_view version) {
    if (!contains(state.stored.skipped, version)) state.stored.skipped.emplace_back(version);
    return save_update_state(state);
}

Result<bool, IoError> note_healthy(StateFile& state, std::string_view running) {
    if (!state.stored.trial || state.stored.trial->version != running) return false;
    state.stored.trial.reset();
    if (auto saved = save_update_state(state); !saved) return fail(std::move(saved).error());
    return true;
}

Result<std::optional<Verified>, IoError> note_running_version(StateFile& state, std::string_view running) {
    Stored& s = state.stored;
    if (s.last_version && *s.last_version == running) return std::optional<Verified>{};
    const bool had_last = s.last_version.has_value();
    s.last_version = std::string(running);
    s.remind_after.reset();
    std::optional<Verified> taken = std::move(s.installing);
    s.installing.reset();
    if (!had_last || !taken || taken->version != running) taken.reset();
    if (auto saved = save_update_state(state); !saved) return fail(std::move(saved).error());
    return taken;
}

Result<TrialOutcome, IoError> settle_trial(StateFile& state, std::string_view running) {
    Stored& s = state.stored;
    if (!s.trial) return TrialOutcome::nothing();
    Trial trial = std::move(*s.trial);
    s.trial.reset();
    TrialOutcome outcome;
    if (running == trial.version) {
        if (trial.starts <= 2) {
            ++trial.starts;
            outcome = TrialOutcome::continues();
        } else {
            if (!contains(s.skipped, trial.version)) s.skipped.push_back(trial.version);
            outcome = TrialOutcome::roll_back(trial.version, trial.previous);
        }
        s.trial = std::move(trial);
    } else if (running == trial.previous) {
        outcome = TrialOutcome::returned(trial.version);
    }
    if (auto saved = save_update_state(state); !saved) return fail(std::move(saved).error());
    return outcome;
}

}  // namespace corvane::update
