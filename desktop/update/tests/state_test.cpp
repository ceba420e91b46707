/*
 * Checks the updater's stored state: its exact file layout, how a file is loaded or replaced, and
 * the operations that change the record and save it. Most operation tests start from a record
 * already on disk, call one operation and compare both the memory and the file afterwards; some
 * delete the file first to see whether a save took place. A directory in place of the temporary
 * file makes saves fail on purpose. The last test kills a saving process to show that the file
 * stays complete. Random bytes are injected where an installation id must be predictable.
 */
#include "test_support.hpp"

#include <corvane/update/state.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane::update {
namespace {

using testing::read_text_file;
using testing::TempDir;
using testing::write_text_file;
namespace fs = std::filesystem;

// Random bytes 0x00..0x0f: the id "00010203-0405-4607-8809-0a0b0c0d0e0f".
bool counting_bytes(std::span<std::uint8_t> out) {
    // The cast keeps the low eight bits; for the 16 bytes of an id the values are simply 0 to 15.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i);
    return true;
}
// Two bytes differ from plain counting, because a version 4 UUID fixes some bits: byte 6 turns
// from 06 into 46 and byte 8 from 08 into 88.
constexpr std::string_view counting_id = "00010203-0405-4607-8809-0a0b0c0d0e0f";
// Differs from counting_id, so a test can tell a record that was kept from one that was made anew.
constexpr std::string_view kept_id = "6f1c2b4e-9d3a-4c5b-8e7f-102132435465";

// A record as it is after a first start: an id and defaults for everything else.
Stored fresh(std::string_view id) {
    Stored s;
    s.install_id = std::string(id);
    return s;
}

// Fills every member, so that layout and round-trip tests cover them all. "en" is added before
// "de" although the file lists "de" first, which shows that the written order does not follow
// insertion.
Verified sample_release() {
    Verified v;
    v.version = "2.0.0";
    v.channel = "stable";
    v.released_at = "2024-05-01";
    v.mandatory = false;
    v.rollback = true;
    v.size = 1234;
    v.notes["en"] = Sections{{"Faster start"}, {}, {"Signed updates"}};
    v.notes["de"] = Sections{};
    return v;
}

TEST(InstallId, IsAVersion4UuidInLowerCaseHex) {
    std::array<std::uint8_t, 16> ones;
    // All ones and all zeros together show which bits are fixed: the version digit is 4 in both,
    // and the top two bits of byte 8 are 10, giving bf from ff and 80 from 00.
    ones.fill(0xFF);
    EXPECT_EQ(make_install_id(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
    std::array<std::uint8_t, 16> zeros{};
    EXPECT_EQ(make_install_id(zeros), "00000000-0000-4000-8000-000000000000");
    std::array<std::uint8_t, 16> counting;
    counting_bytes(counting);
    EXPECT_EQ(make_install_id(counting), counting_id);
}

TEST(InstallId, SystemSourceGivesDifferentIds) {
    TempDir dir;
    // No byte source is passed, so the default one is used.
    auto a = load_update_state(dir / "a.json");
    auto b = load_update_state(dir / "b.json");
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(a->stored.install_id.size(), 36u);
    // Index 14 is the version digit: eight digits, a hyphen, four digits and another hyphen come
    // before it.
    EXPECT_EQ(a->stored.install_id[14], '4');
    EXPECT_NE(a->stored.install_id, b->stored.install_id);
}

TEST(WrittenLayout, MatchesTheFileFormatByteForByte) {
    Stored s;
    s.install_id = std::string(kept_id);
    // Holds a quote, a backslash, a newline, a tab and a control character, which must be escaped,
    // next to 0x7f and a two-byte UTF-8 letter, which are written as they are.
    s.skipped = {"1.9.0", "quote\" back\\ nl\n tab\t ctl\x01 del\x7f \xc3\xbc"};
    s.remind_after = -5;
    s.on_next_launch = "2.1.0";
    s.last_version = "1.9.1";
    s.installing = sample_release();
    s.trial = Trial{"2.0.0", "1.9.1", 255};
    // A raw literal has no escape sequences, so it is interrupted once to insert the byte 0x7f
    // from an ordinary literal. Indentation and member order are part of the expectation.
    const std::string expected = R"({
  "install_id": "6f1c2b4e-9d3a-4c5b-8e7f-102132435465",
  "skipped": [
    "1.9.0",
    "quote\" back\\ nl\n tab\t ctl\u0001 del)" "\x7f" R"( ü"
  ],
  "remind_after": -5,
  "on_next_launch": "2.1.0",
  "last_version": "1.9.1",
  "installing": {
    "version": "2.0.0",
    "channel": "stable",
    "released_at": "2024-05-01",
    "mandatory": false,
    "rollback": true,
    "size": 1234,
    "notes": {
      "de": {
        "new": [],
        "fixed": [],
        "security": []
      },
      "en": {
        "new": [
          "Faster start"
        ],
        "fixed": [],
        "security": [
          "Signed updates"
        ]
      }
    }
  },
  "trial": {
    "version": "2.0.0",
    "previous": "1.9.1",
    "starts": 255
  }
})";
    EXPECT_EQ(write_stored(s), expected);
    // Reading the expected text, not the written one, checks the reader separately from the
    // writer.
    auto back = read_stored(expected);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(*back, s);
}

TEST(WrittenLayout, FreshRecordAndEmptyNotes) {
    // Absent values are written as null and the empty list as [], so the file names every member
    // from the start.
    EXPECT_EQ(write_stored(fresh(kept_id)), R"({
  "install_id": "6f1c2b4e-9d3a-4c5b-8e7f-102132435465",
  "skipped": [],
  "remind_after": null,
  "on_next_launch": null,
  "last_version": null,
  "installing": null,
  "trial": null
})");
    Stored s = fresh(kept_id);
    s.installing = Verified{"1.0.0", "beta", std::nullopt, true, false, std::nullopt, {}};
    // An empty map stays on one line as {}. The search text includes the closing braces, so it
    // also shows that "notes" is the last member of "installing".
    EXPECT_NE(write_stored(s).find(R"("size": null,
    "notes": {}
  },)"),
              std::string::npos);
}

TEST(WrittenLayout, InvalidUtf8IsWrittenAsReplacementSoTheFileStaysReadable) {
    Stored s = fresh(kept_id);
    // The byte 0xff cannot occur in UTF-8, and the reader refuses invalid UTF-8. Written
    // unchanged, it would make the next load throw the whole record away; U+FFFD, the bytes ef bf
    // bd, takes its place.
    s.skipped = {"bad \xff byte"};
    auto back = read_stored(write_stored(s));
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->skipped[0], "bad \xef\xbf\xbd byte");
}

struct LoadCase {
    const char* name;
    std::string content;
    std::optional<Stored> kept;  // nothing: replaced by a fresh record
};

// GoogleTest finds this function by its name and prints the case's name instead of the raw bytes
// of the structure.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

// Builds an expected record from the one state_text stands for, so a case states just what
// differs.
Stored with(std::function<void(Stored&)> change) {
    Stored s = fresh(kept_id);
    change(s);
    return s;
}

// Adds the members straight after the id, so a text that is not empty has to begin with a comma:
// `, "remind_after": -5`.
std::string state_text(std::string_view members) {
    return std::string(R"({"install_id": "6f1c2b4e-9d3a-4c5b-8e7f-102132435465")") + std::string(members) + "}";
}

std::vector<LoadCase> load_cases() {
    // The tag "en" appears twice with different lists, to show which one survives.
    const std::string installing =
        R"("installing": {"version": "2.0.0", "channel": "stable", "mandatory": false, "rollback": false,
                           "notes": {"en": {"new": ["a"]}, "en": {"fixed": ["b"]}}})";
    // Cases come in pairs around a limit: starts 255 is kept and 256 is not, and the largest
    // 64-bit size is kept while one more is refused. A number written as 1.0 or 1e3 does not count
    // as an integer. Unknown members are dropped, but repeating one makes the file unreadable. One
    // bad member is enough to lose the whole record, the installation id included.
    return {
        {"minimal", state_text(""), fresh(kept_id)},
        {"surrounding_white_space", " \t\r\n" + state_text("") + "\n\r\t ", fresh(kept_id)},
        {"extra_members_other_order",
         R"({"trial": {"starts": 2, "extra": [1, {"x": null}], "previous": "1.0.0", "version": "2.0.0"},
             "unknown": {"deep": [true, false, 1e5, "s"]}, "last_version": "1.0.0",
             "install_id": "6f1c2b4e-9d3a-4c5b-8e7f-102132435465", "skipped": ["0.9.0"]})",
         with([](Stored& s) {
             s.trial = Trial{"2.0.0", "1.0.0", 2};
             s.last_version = "1.0.0";
             s.skipped = {"0.9.0"};
         })},
        {"explicit_nulls",
         state_text(R"(, "remind_after": null, "on_next_launch": null, "last_version": null,
                        "installing": null, "trial": null)"),
         fresh(kept_id)},
        {"remind_after_negative", state_text(R"(, "remind_after": -5)"), with([](Stored& s) { s.remind_after = -5; })},
        {"remind_after_limits", state_text(R"(, "remind_after": -9223372036854775808)"),
         with([](Stored& s) { s.remind_after = INT64_MIN; })},
        {"starts_255", state_text(R"(, "trial": {"version": "2", "previous": "1", "starts": 255})"),
         with([](Stored& s) { s.trial = Trial{"2", "1", 255}; })},
        {"notes_tag_twice_keeps_last", state_text(", " + installing), with([](Stored& s) {
             // "released_at" and "size" are missing from the text and become empty, unlike
             // "mandatory", whose absence makes the record unreadable.
             s.installing = Verified{"2.0.0", "stable", std::nullopt, false, false, std::nullopt, {}};
             // The list with "a" came from the first "en" and is gone; the last entry counts
             // alone.
             s.installing->notes["en"] = Sections{{}, {"b"}, {}};
         })},
        {"size_u64_max",
         state_text(R"(, "installing": {"version": "2", "channel": "c", "mandatory": true, "rollback": true,
                        "size": 18446744073709551615, "released_at": "x", "notes": {}})"),
         with([](Stored& s) {
             s.installing = Verified{"2", "c", "x", true, true, UINT64_MAX, {}};
         })},
        // Replaced by a fresh record:
        {"empty_file", "", std::nullopt},
        {"not_json", "install_id = 1", std::nullopt},
        {"empty_install_id",
         R"({"install_id": "", "skipped": ["1.0.0"], "trial": {"version": "2", "previous": "1", "starts": 1}})",
         std::nullopt},
        {"missing_install_id", R"({"skipped": []})", std::nullopt},
        {"byte_order_mark", "\xEF\xBB\xBF" + state_text(""), std::nullopt},
        {"trailing_text", state_text("") + " x", std::nullopt},
        {"second_object", state_text("") + state_text(""), std::nullopt},
        {"member_twice", state_text(R"(, "last_version": "1", "last_version": "2")"), std::nullopt},
        {"unknown_member_twice", state_text(R"(, "x": 1, "x": 2)"), std::nullopt},
        {"starts_256", state_text(R"(, "trial": {"version": "2", "previous": "1", "starts": 256})"), std::nullopt},
        {"starts_negative", state_text(R"(, "trial": {"version": "2", "previous": "1", "starts": -1})"), std::nullopt},
        {"starts_fraction", state_text(R"(, "trial": {"version": "2", "previous": "1", "starts": 1.0})"), std::nullopt},
        {"starts_text", state_text(R"(, "trial": {"version": "2", "previous": "1", "starts": "1"})"), std::nullopt},
        {"trial_without_starts", state_text(R"(, "trial": {"version": "2", "previous": "1"})"), std::nullopt},
        {"remind_after_text", state_text(R"(, "remind_after": "1700000000")"), std::nullopt},
        {"remind_after_exponent", state_text(R"(, "remind_after": 1e3)"), std::nullopt},
        {"remind_after_too_large", state_text(R"(, "remind_after": 9223372036854775808)"), std::nullopt},
        {"skipped_null", state_text(R"(, "skipped": null)"), std::nullopt},
        {"skipped_with_number", state_text(R"(, "skipped": ["1.0.0", 2])"), std::nullopt},
        {"install_id_number", R"({"install_id": 5})", std::nullopt},
        {"installing_without_mandatory",
         state_text(R"(, "installing": {"version": "2", "channel": "c", "rollback": true, "notes": {}})"),
         std::nullopt},
        {"installing_notes_null",
         state_text(R"(, "installing": {"version": "2", "channel": "c", "mandatory": true, "rollback": true,
                        "notes": null})"),
         std::nullopt},
        {"size_negative",
         state_text(R"(, "installing": {"version": "2", "channel": "c", "mandatory": true, "rollback": true,
                        "size": -1, "notes": {}})"),
         std::nullopt},
        {"size_too_large",
         state_text(R"(, "installing": {"version": "2", "channel": "c", "mandatory": true, "rollback": true,
                        "size": 18446744073709551616, "notes": {}})"),
         std::nullopt},
        {"sections_member_twice",
         state_text(R"(, "installing": {"version": "2", "channel": "c", "mandatory": true, "rollback": true,
                        "notes": {"en": {"new": [], "new": []}}})"),
         std::nullopt},
        {"invalid_utf8", state_text(", \"last_version\": \"\xC3\x28\""), std::nullopt},
        {"lone_surrogate", state_text(R"(, "last_version": "\ud800")"), std::nullopt},
        {"array_instead_of_object", R"(["6f1c2b4e-9d3a-4c5b-8e7f-102132435465"])", std::nullopt},
        {"nested_too_deep", state_text(", \"x\": " + std::string(200, '[') + std::string(200, ']')), std::nullopt},
    };
}

class LoadTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadTest, KeepsOrReplacesAndRewritesAtOnce) {
    const LoadCase& c = GetParam();
    TempDir dir;
    const fs::path path = dir / "updates.json";
    write_text_file(path, c.content);
    // The counting source makes the id of a replaced record predictable. Loading still succeeds
    // for an unreadable file, so callers see no error for it.
    auto state = load_update_state(path, counting_bytes);
    ASSERT_TRUE(state.ok()) << state.error().message;
    const Stored expected = c.kept ? *c.kept : fresh(counting_id);
    EXPECT_EQ(state->stored, expected);
    EXPECT_EQ(state->path, path);
    // The file is rewritten during the load even when the record was kept: other member order,
    // white space and unknown members are gone afterwards.
    EXPECT_EQ(read_text_file(path), write_stored(expected));
    EXPECT_FALSE(fs::exists(dir / "updates.json.tmp"));
}

// The case name becomes part of the test name, so it must be unique and use letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P(Files, LoadTest, ::testing::ValuesIn(load_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Load, MissingFileWritesAFreshRecordAndCreatesTheFolders) {
    TempDir dir;
    // Neither of the two folders exists yet; the save must create both.
    const fs::path path = dir / "roaming" / "app.corvane.desktop" / "updates.json";
    auto state = load_update_state(path, counting_bytes);
    ASSERT_TRUE(state.ok()) << state.error().message;
    EXPECT_EQ(state->stored, fresh(counting_id));
    EXPECT_EQ(read_text_file(path), write_stored(fresh(counting_id)));
}

TEST(Load, WithoutRandomBytesFailsAndWritesNothing) {
    TempDir dir;
    // A source that returns false reports that it has no random bytes.
    auto state = load_update_state(dir / "updates.json", [](std::span<std::uint8_t>) { return false; });
    ASSERT_FALSE(state.ok());
    EXPECT_EQ(state.error().message, "no random bytes for the installation id");
    // An empty folder also rules out a leftover temporary file.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(Load, FailsWithTheSaveErrorWhenTheFolderCannotBeMade) {
    TempDir dir;
    // A regular file stands where the path needs a folder, so the folder cannot be created.
    write_text_file(dir / "blocker", "a file where a folder should be");
    auto state = load_update_state(dir / "blocker" / "updates.json", counting_bytes);
    ASSERT_FALSE(state.ok());
    // Checks just that there is a text, because its wording is not fixed by this test.
    EXPECT_FALSE(state.error().message.empty());
}

// A StateFile on disk, for the operations.
struct Loaded {
    // Must be declared before `state`: members are initialised in declaration order, and the path
    // of `state` is built from this folder.
    TempDir dir;
    StateFile state;
    // Saves at once, so that the file matches the memory before an operation runs. A constructor
    // cannot use the ASSERT macros, hence the EXPECT.
    explicit Loaded(Stored stored = fresh(kept_id)) : state{dir / "updates.json", std::move(stored)} {
        EXPECT_TRUE(save_update_state(state).ok());
    }
    fs::path file() const { return state.path; }
    // Reads with read_stored because load_update_state would rewrite the file and hide what the
    // operation had left there.
    Stored on_disk() const {
        auto s = read_stored(read_text_file(file()));
        EXPECT_TRUE(s.ok());
        return s.ok() ? *s : Stored{};
    }
    // Removes the file so that a later check can tell whether it was written.
    void forget_file() { fs::remove(file()); }
    // Meaningful only after forget_file, since the constructor has already written the file once.
    bool written() const { return fs::exists(file()); }
};

TEST(Save, FailureKeepsTheLastCompleteRecordOnDisk) {
    Loaded l;
    fs::create_directory(l.dir / "updates.json.tmp");  // the temporary file cannot be made
    auto r = skip_version(l.state, "2.0.0");
    ASSERT_FALSE(r.ok());
    // The change is made in memory before the save and is not undone when that fails, so memory
    // and file differ until a later save succeeds.
    EXPECT_EQ(l.state.stored.skipped, std::vector<std::string>{"2.0.0"});  // kept in memory
    EXPECT_EQ(l.on_disk(), fresh(kept_id));
}

TEST(Save, ReplacesAStaleTemporaryFile) {
    Loaded l;
    // Stands for a temporary file left behind by an interrupted save; it must neither block the
    // next save nor end up in the record.
    write_text_file(l.dir / "updates.json.tmp", "stale");
    ASSERT_TRUE(skip_version(l.state, "2.0.0").ok());
    EXPECT_FALSE(fs::exists(l.dir / "updates.json.tmp"));
    EXPECT_EQ(l.on_disk().skipped, std::vector<std::string>{"2.0.0"});
}

TEST(Operations, InstallingAndTrialAreReplacedAndSaved) {
    Loaded l;
    ASSERT_TRUE(note_installing(l.state, sample_release()).ok());
    // Differs in its version alone, which is enough to tell a replaced record from the first.
    Verified other = sample_release();
    other.version = "2.0.1";
    ASSERT_TRUE(note_installing(l.state, other).ok());
    EXPECT_EQ(l.on_disk().installing, other);

    ASSERT_TRUE(begin_trial(l.state, "2.0.0", "1.0.0").ok());
    // Set by hand so that the next check can see begin_trial start the count again at 0.
    l.state.stored.trial->starts = 2;
    ASSERT_TRUE(begin_trial(l.state, "2.0.1", "1.0.0").ok());
    EXPECT_EQ(l.on_disk().trial, (Trial{"2.0.1", "1.0.0", 0}));

    ASSERT_TRUE(abandon_trial(l.state).ok());
    EXPECT_EQ(l.on_disk().trial, std::nullopt);
}

TEST(Operations, SkipVersionAddsOnceAndAlwaysSaves) {
    Loaded l;
    ASSERT_TRUE(skip_version(l.state, "2.0.0").ok());
    ASSERT_TRUE(skip_version(l.state, "2.1.0").ok());
    l.forget_file();
    // The version is already in the list, so the list keeps its two entries and their order, but
    // the file is written all the same.
    ASSERT_TRUE(skip_version(l.state, "2.0.0").ok());
    EXPECT_TRUE(l.written());
    EXPECT_EQ(l.on_disk().skipped, (std::vector<std::string>{"2.0.0", "2.1.0"}));
}

TEST(Operations, TakeOnNextLaunchOnlyOnce) {
    Loaded l(with([](Stored& s) { s.on_next_launch = "2.0.0"; }));
    auto first = take_on_next_launch(l.state);
    ASSERT_TRUE(first.ok());
    // The result wraps an optional: the outer part tells whether the save worked, the inner one
    // whether a version was waiting.
    EXPECT_EQ(*first, "2.0.0");
    EXPECT_EQ(l.on_disk().on_next_launch, std::nullopt);
    l.forget_file();
    auto second = take_on_next_launch(l.state);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(*second, std::nullopt);
    // With nothing to take there is no change and so no save.
    EXPECT_FALSE(l.written());
}

TEST(Operations, TakeOnNextLaunchDropsTheVersionWhenTheSaveFails) {
    Loaded l(with([](Stored& s) { s.on_next_launch = "2.0.0"; }));
    fs::create_directory(l.dir / "updates.json.tmp");
    EXPECT_FALSE(take_on_next_launch(l.state).ok());
    // The version is cleared before the save. The caller gets the error and not the version, and a
    // second call in the same run would find nothing to take.
    EXPECT_EQ(l.state.stored.on_next_launch, std::nullopt);
}

TEST(Operations, NoteHealthyEndsOnlyTheTrialOfTheRunningVersion) {
    Loaded l(with([](Stored& s) { s.trial = Trial{"2.0.0", "1.0.0", 1}; }));
    l.forget_file();
    // The trial belongs to 2.0.0, so a healthy 1.0.0 changes nothing: the answer is false and the
    // file is not written.
    auto other = note_healthy(l.state, "1.0.0");
    ASSERT_TRUE(other.ok());
    EXPECT_FALSE(*other);
    EXPECT_FALSE(l.written());
    auto same = note_healthy(l.state, "2.0.0");
    ASSERT_TRUE(same.ok());
    EXPECT_TRUE(*same);
    EXPECT_EQ(l.on_disk().trial, std::nullopt);
    l.forget_file();
    // The trial has ended, so the repeated report is harmless and causes no further save.
    auto again = note_healthy(l.state, "2.0.0");
    ASSERT_TRUE(again.ok());
    EXPECT_FALSE(*again);
    EXPECT_FALSE(l.written());
}

struct ShouldOfferCase {
    const char* name;
    bool mandatory;
    std::vector<std::string> skipped;
    std::optional<std::int64_t> remind_after;
    std::int64_t now;
    bool offered;
};

TEST(ShouldOffer, Table) {
    // The offered version is 2.0.0 in each row. A reminder holds the offer back while now <
    // remind_after, so 999 against 1000 is too early and 1000 is not. Skipped versions match by
    // exact text: "2.0.0+b1" does not skip "2.0.0". A mandatory release passes both checks.
    const ShouldOfferCase cases[] = {
        {"no_reminder", false, {}, std::nullopt, 0, true},
        {"reminder_reached_exactly", false, {}, 1000, 1000, true},
        {"one_second_before_reminder", false, {}, 1000, 999, false},
        {"after_reminder", false, {}, 1000, 1001, true},
        {"negative_reminder", false, {}, -5, -4, true},
        {"negative_now_before_reminder", false, {}, -5, -6, false},
        {"skipped", false, {"1.0.0", "2.0.0"}, std::nullopt, 0, false},
        {"skipped_other_text", false, {"2.0.0+b1", "v2.0.0"}, std::nullopt, 0, true},
        {"mandatory_skipped", true, {"2.0.0"}, std::nullopt, 0, true},
        {"mandatory_reminder_ahead", true, {}, 5000, 0, true},
    };
    for (const auto& c : cases) {
        Stored s = fresh(kept_id);
        s.skipped = c.skipped;
        s.remind_after = c.remind_after;
        Verified v = sample_release();
        v.mandatory = c.mandatory;
        EXPECT_EQ(should_offer(s, v, c.now), c.offered) << c.name;
    }
}

struct RunningCase {
    const char* name;
    std::optional<std::string> last_version;
    std::optional<std::string> installing;
    std::string running;
    // Whether the call returns the release that was being installed, so that a completed update
    // can be recognised.
    bool handed_back;
    bool written;
};

TEST(NoteRunningVersion, Table) {
    // The release is handed back when the running version is new, an earlier one is recorded and
    // the installed version matches. On the first start ever there is no earlier version, so
    // nothing is handed back, but the record is still updated and saved.
    const RunningCase cases[] = {
        {"update_completed", "1.0.0", "2.0.0", "2.0.0", true, true},
        {"first_start_ever", std::nullopt, "2.0.0", "2.0.0", false, true},
        {"another_version_installed", "1.0.0", "3.0.0", "2.0.0", false, true},
        {"nothing_installing", "1.0.0", std::nullopt, "2.0.0", false, true},
        {"same_version_again", "2.0.0", "3.0.0", "2.0.0", false, false},
    };
    for (const auto& c : cases) {
        Stored s = fresh(kept_id);
        s.last_version = c.last_version;
        // An arbitrary reminder, there to show whether the call clears it or leaves it alone.
        s.remind_after = 77;
        if (c.installing) {
            s.installing = sample_release();
            s.installing->version = *c.installing;
        }
        Loaded l(s);
        l.forget_file();
        auto r = note_running_version(l.state, c.running);
        ASSERT_TRUE(r.ok()) << c.name;
        // Tests the inner optional; the ASSERT above has covered the outer result.
        EXPECT_EQ(r->has_value(), c.handed_back) << c.name;
        if (c.handed_back) {
            EXPECT_EQ((*r)->version, c.running) << c.name;
        }
        EXPECT_EQ(l.written(), c.written) << c.name;
        if (c.written) {
            EXPECT_EQ(l.on_disk().last_version, c.running) << c.name;
            EXPECT_EQ(l.on_disk().remind_after, std::nullopt) << c.name;
            EXPECT_EQ(l.on_disk().installing, std::nullopt) << c.name;
        } else {
            // The running version is already recorded, so the call must not touch the record, even
            // though another version is still waiting.
            EXPECT_EQ(l.state.stored, s) << c.name;  // installing and remind_after stay
        }
    }
}

struct SettleCase {
    const char* name;
    std::optional<Trial> trial;
    std::vector<std::string> skipped;
    std::string running;
    TrialOutcome outcome;
    // The trial left in the record; a roll-back keeps it, so that the next start can tell how it
    // went.
    std::optional<Trial> trial_after;
    std::vector<std::string> skipped_after;
    bool written;
};

TEST(SettleTrial, Table) {
    // Three starts are counted, 0 to 1, 1 to 2 and 2 to 3. A start that finds 3 or more rolls back
    // and leaves the count alone, so 255 cannot overflow. The failed version joins the skipped
    // list once. When the previous version runs, the trial ends as returned; any other version
    // ends it with no outcome. If both texts are equal, the running version counts as the one on
    // trial.
    const SettleCase cases[] = {
        {"no_trial", std::nullopt, {}, "2.0.0", TrialOutcome::nothing(), std::nullopt, {}, false},
        {"first_start", Trial{"2.0.0", "1.0.0", 0}, {}, "2.0.0", TrialOutcome::continues(), Trial{"2.0.0", "1.0.0", 1},
         {}, true},
        {"third_start", Trial{"2.0.0", "1.0.0", 2}, {}, "2.0.0", TrialOutcome::continues(), Trial{"2.0.0", "1.0.0", 3},
         {}, true},
        {"fourth_start", Trial{"2.0.0", "1.0.0", 3}, {"0.9.0"}, "2.0.0", TrialOutcome::roll_back("2.0.0", "1.0.0"),
         Trial{"2.0.0", "1.0.0", 3}, {"0.9.0", "2.0.0"}, true},
        {"later_start_skips_once", Trial{"2.0.0", "1.0.0", 3}, {"2.0.0"}, "2.0.0",
         TrialOutcome::roll_back("2.0.0", "1.0.0"), Trial{"2.0.0", "1.0.0", 3}, {"2.0.0"}, true},
        {"starts_255", Trial{"2.0.0", "1.0.0", 255}, {}, "2.0.0", TrialOutcome::roll_back("2.0.0", "1.0.0"),
         Trial{"2.0.0", "1.0.0", 255}, {"2.0.0"}, true},
        {"previous_runs_again", Trial{"2.0.0", "1.0.0", 3}, {"2.0.0"}, "1.0.0", TrialOutcome::returned("2.0.0"),
         std::nullopt, {"2.0.0"}, true},
        {"third_version", Trial{"2.0.0", "1.0.0", 1}, {}, "3.0.0", TrialOutcome::nothing(), std::nullopt, {}, true},
        {"both_texts_equal", Trial{"2.0.0", "2.0.0", 0}, {}, "2.0.0", TrialOutcome::continues(),
         Trial{"2.0.0", "2.0.0", 1}, {}, true},
        {"exact_texts_only", Trial{"2.0.0", "1.0.0", 0}, {}, "2.0.0+b1", TrialOutcome::nothing(), std::nullopt, {},
         true},
    };
    for (const auto& c : cases) {
        Stored s = fresh(kept_id);
        s.trial = c.trial;
        s.skipped = c.skipped;
        Loaded l(s);
        l.forget_file();
        auto r = settle_trial(l.state, c.running);
        ASSERT_TRUE(r.ok()) << c.name;
        EXPECT_EQ(*r, c.outcome) << c.name;
        EXPECT_EQ(l.state.stored.trial, c.trial_after) << c.name;
        EXPECT_EQ(l.state.stored.skipped, c.skipped_after) << c.name;
        EXPECT_EQ(l.written(), c.written) << c.name;
        if (c.written) {
            // Comparing with the memory checks that the save came after the last change.
            EXPECT_EQ(l.on_disk(), l.state.stored) << c.name;
        }
    }
}

TEST(SettleTrial, SaveFailureIsReturnedInsteadOfTheOutcome) {
    // With the count at 3 a working save would give a roll-back, so the error visibly takes its
    // place.
    Loaded l(with([](Stored& s) { s.trial = Trial{"2.0.0", "1.0.0", 3}; }));
    fs::create_directory(l.dir / "updates.json.tmp");
    EXPECT_FALSE(settle_trial(l.state, "2.0.0").ok());
}

// Whole starts of the program, each loading the file anew as the setup step
// does: three counted starts, then roll-backs until the previous version runs.
TEST(SettleTrial, CountsAcrossStartsThroughRollBackAndReturn) {
    TempDir dir;
    const fs::path path = dir / "updates.json";
    // One start of the program: load, settle the trial, then note the running version. Loading
    // from the file each time means that whatever was not saved is lost between starts, as in a
    // real restart.
    auto start = [&](std::string_view running) {
        auto state = load_update_state(path, counting_bytes);
        EXPECT_TRUE(state.ok());
        auto outcome = settle_trial(*state, running);
        EXPECT_TRUE(outcome.ok());
        EXPECT_TRUE(note_running_version(*state, running).ok());
        return *outcome;
    };
    // There is no file yet, so this start also creates the record whose id is checked at the end.
    EXPECT_EQ(start("1.0.0"), TrialOutcome::nothing());
    {
        auto state = load_update_state(path, counting_bytes);
        ASSERT_TRUE(state.ok());
        // Stored before the new version starts for the first time, with the count at 0.
        ASSERT_TRUE(begin_trial(*state, "2.0.0", "1.0.0").ok());
    }
    EXPECT_EQ(start("2.0.0"), TrialOutcome::continues());
    EXPECT_EQ(start("2.0.0"), TrialOutcome::continues());
    EXPECT_EQ(start("2.0.0"), TrialOutcome::continues());
    EXPECT_EQ(start("2.0.0"), TrialOutcome::roll_back("2.0.0", "1.0.0"));
    // Rolling back is repeated as long as 2.0.0 keeps starting, which covers a roll-back that did
    // not succeed the first time.
    EXPECT_EQ(start("2.0.0"), TrialOutcome::roll_back("2.0.0", "1.0.0"));
    // The previous version runs again, which ends the trial; the next start therefore reports
    // nothing.
    EXPECT_EQ(start("1.0.0"), TrialOutcome::returned("2.0.0"));
    EXPECT_EQ(start("1.0.0"), TrialOutcome::nothing());
    auto state = load_update_state(path, counting_bytes);
    ASSERT_TRUE(state.ok());
    EXPECT_EQ(state->stored.install_id, counting_id);
    // The failed version stays skipped after the trial is gone, and it is listed once despite two
    // roll-backs.
    EXPECT_EQ(state->stored.skipped, std::vector<std::string>{"2.0.0"});
    EXPECT_EQ(state->stored.trial, std::nullopt);
    EXPECT_EQ(state->stored.last_version, "1.0.0");
}

// A process killed at any moment of a save leaves the previous or the new
// complete record, never a truncated or empty file.
TEST(SaveCrash, KilledWhileSavingLeavesACompleteRecord) {
    TempDir dir;
    const fs::path path = dir / "updates.json";
    // The fixed seed repeats the same sequence of delays; where a kill lands within a save still
    // depends on timing.
    std::mt19937 rng(12345);
    for (int round = 0; round < 40; ++round) {
        // Pipe through which the child reports that its first complete record is on disk.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child uses the writing end only and keeps saving until it is killed.
            close(ready[0]);
            StateFile state{path, fresh(kept_id)};
            for (std::int64_t i = 0;; ++i) {
                // Records of changing length, each consistent in itself.
                state.stored.remind_after = i;
                // Length and letter follow from i, so the parent can work out the expected list
                // from remind_after alone. For i = 40 there are 40 % 37 = 3 texts of 200 times
                // "o", as 40 % 26 = 14.
                state.stored.skipped.assign(static_cast<std::size_t>(i % 37), std::string(200, 'a' + i % 26));
                // _exit ends the child without running the test program's exit handlers, which
                // belong to the parent. A save error thus shows up as a normal exit and not as a
                // signal.
                if (!save_update_state(state).ok()) _exit(3);
                // Reported after the first save, so the parent does not kill the child before
                // there is a file to read.
                if (i == 0) {
                    if (write(ready[1], "r", 1) != 1) _exit(4);
                    close(ready[1]);
                }
            }
        }
        // The parent must close its copy of the writing end: if the child dies early, the read
        // below then gets end of file instead of waiting for ever.
        close(ready[1]);
        char c;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        // Waits up to three milliseconds so that the kill falls at varying points of the saves.
        usleep(std::uniform_int_distribution<useconds_t>(0, 3000)(rng));
        kill(child, SIGKILL);
        int status = 0;
        // After this the child is gone and nothing writes to the file while it is being read.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // A child that exited by itself had a failed save or write, and the round would prove
        // nothing about being killed.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped by itself, status " << status;

        // Reads without loading, since a load would replace a damaged file with a fresh record and
        // hide the damage.
        auto stored = read_stored(read_text_file(path));
        ASSERT_TRUE(stored.ok()) << "round " << round << ": " << stored.error();
        ASSERT_TRUE(stored->remind_after.has_value());
        const std::int64_t i = *stored->remind_after;
        // A mix of two saves would pair the number of one with the list of the other and fail
        // here.
        EXPECT_EQ(stored->skipped,
                  std::vector<std::string>(static_cast<std::size_t>(i % 37), std::string(200, 'a' + i % 26)));
        // Loading must also cope with a temporary file that the kill may have left behind.
        auto loaded = load_update_state(path, counting_bytes);
        ASSERT_TRUE(loaded.ok());
        // Had the record been replaced, the id would be counting_id.
        EXPECT_EQ(loaded->stored.install_id, kept_id);
    }
}

}  // namespace
}  // namespace corvane::update
