#pragma once
// The persisted update state ("updates.json"): its records, loading and
// saving, and the operations that change it. The operations take no lock; the
// caller serialises them (the shared update object holds the lock).
#include <corvane/update/records.hpp>

#include <corvane/result.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace corvane::update {

// An I/O failure with the system's own text.
struct IoError {
    std::string message;
    std::error_code code;
};

// The trial of a newly installed version.
struct Trial {
    std::string version;   // on trial
    std::string previous;  // the version it replaced, to which a roll-back returns
    std::uint8_t starts = 0;

    bool operator==(const Trial&) const = default;
};

// The content of "updates.json".
struct Stored {
    std::string install_id;
    std::vector<std::string> skipped;
    std::optional<std::int64_t> remind_after;
    std::optional<std::string> on_next_launch;
    std::optional<std::string> last_version;
    std::optional<Verified> installing;
    std::optional<Trial> trial;

    bool operator==(const Stored&) const = default;
};

// The loaded state and the path it was loaded from and is written to.
struct StateFile {
    std::filesystem::path path;
    Stored stored;
};

struct TrialOutcome {
    enum class Kind {
        Nothing,    // no trial pending, or a third version runs
        Continues,  // the version on trial runs; this start was counted
        RollBack,   // the version on trial reached its fourth start unconfirmed
        Returned,   // the previous version runs again
    };
    Kind kind = Kind::Nothing;
    std::string version;   // RollBack, Returned: the version on trial
    std::string previous;  // RollBack: the version to go back to

    static TrialOutcome nothing() { return {}; }
    static TrialOutcome continues() { return {Kind::Continues, {}, {}}; }
    static TrialOutcome roll_back(std::string version, std::string previous) {
        return {Kind::RollBack, std::move(version), std::move(previous)};
    }
    static TrialOutcome returned(std::string version) { return {Kind::Returned, std::move(version), {}}; }

    bool operator==(const TrialOutcome&) const = default;
};

// Fills the buffer with random bytes; false when no random source answered.
using RandomSource = std::function<bool(std::span<std::uint8_t>)>;

// The operating system's random source (getrandom, then /dev/urandom).
bool system_random_bytes(std::span<std::uint8_t> out);

// The error text when no random bytes can be had for a fresh record.
inline constexpr std::string_view no_random_bytes_message = "no random bytes for the installation id";

// A UUID version 4 text (lower-case, hyphenated) from 16 random bytes.
std::string make_install_id(std::span<const std::uint8_t, 16> random);

// Reads a `Stored` record from the text of "updates.json" (strict rules:
// one object, no trailing text, no repeated member, exact types and ranges,
// unknown members skipped).
Result<Stored, std::string> read_stored(std::string_view text);

// The record as "updates.json" holds it: two-space pretty JSON, members in
// record order, absent values as null, no final line break.
std::string write_stored(const Stored& stored);

// Loads the file at `path`, replacing an unreadable, unparsable or empty-id
// record by a fresh one, and saves the result at once.
Result<StateFile, IoError> load_update_state(const std::filesystem::path& path,
                                             const RandomSource& random = system_random_bytes);

// Writes the record to "<name>.json.tmp" beside the file, makes it durable and
// renames it over the file, so the file always holds a complete record.
Result<void, IoError> save_update_state(const StateFile& state);

Result<void, IoError> note_installing(StateFile& state, const Verified& release);
Result<void, IoError> begin_trial(StateFile& state, std::string_view version, std::string_view previous);
bool should_offer(const Stored& stored, const Verified& release, std::int64_t now);
Result<void, IoError> abandon_trial(StateFile& state);
Result<std::optional<std::string>, IoError> take_on_next_launch(StateFile& state);
Result<void, IoError> skip_version(StateFile& state, std::string_view version);
Result<bool, IoError> note_healthy(StateFile& state, std::string_view running);
Result<std::optional<Verified>, IoError> note_running_version(StateFile& state, std::string_view running);
Result<TrialOutcome, IoError> settle_trial(StateFile& state, std::string_view running);

}  // namespace corvane::update
