/*
 * Drives the real update code without a network, a display or long waits by replacing its outside
 * effects with scripted ones. A test calls start(), which hands env() to the set-up code, then
 * serve(), which places a signed answer in the shared Facility, then check(), which reaches that
 * answer through a FakeUpdater. The code under test runs on the app's run time while the test's
 * thread blocks in run_task or polls in eventually, which is why mutexes and atomics guard what
 * both sides touch. serve() needs a started Updates, because the signed envelope carries its
 * install id.
 */
#pragma once
// Fixtures of the self-update tests: an application without a display whose
// data folder is a temporary one, a scripted updater facility, signed release
// answers made with the committed TEST keys, and minisign signatures.
#include "corvane/log.hpp"
#include "corvane/session/session.hpp"
#include "corvane/update/base64.hpp"
#include "corvane/session/store.hpp"
#include "corvane/update/build_keys.hpp"
#include "fake_app.hpp"
#include "update/mod.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sodium.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <type_traits>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace corvane::shell::testing {

namespace cu = corvane::update;
namespace up = corvane::shell::update;

// A file that cannot be opened yields empty text, just like an empty file, so a caller that must
// tell them apart has to check for existence itself.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Creates the missing parent folders first, so callers can write below a data folder that does not
// exist yet. An existing file is replaced as a whole, not appended to.
inline void write_file(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-shell-update-XXXXXX").string();
        // mkdtemp replaces the six X in place and creates the folder, so it needs a writable
        // buffer; only afterwards does the pattern hold the real name.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        // A test may have taken rights away from the folder, which would stop the removal, so the
        // owner's rights are added back first. Both calls report through the error code because a
        // destructor must not throw; a failed clean-up is ignored.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// ---------------------------------------------------------------- signing

struct Ed25519 {
    // Both halves stay all zero until from_hex fills them, so a default-made key must not sign
    // anything.
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> pk{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> sk{};

    static Ed25519 from_hex(std::string_view hex) {
        // sodium_init may be called repeatedly: it returns 1 when the library is ready already,
        // and only a negative value is a failure.
        if (sodium_init() < 0) throw std::runtime_error("sodium_init failed");
        std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
        std::size_t len = 0;
        // Exactly 64 hex digits are accepted. With no end pointer given, the decoder refuses text
        // it cannot read to its end, and the length check catches a shorter seed such as 62
        // digits, which would decode to 31 bytes and leave a zero at the end.
        if (sodium_hex2bin(seed.data(), seed.size(), hex.data(), hex.size(), nullptr, &len, nullptr) != 0 || len != 32)
            throw std::runtime_error("bad seed");
        Ed25519 k;
        // The key pair follows from the seed alone, so each run gets the same keys and the
        // committed public keys keep matching.
        crypto_sign_seed_keypair(k.pk.data(), k.sk.data(), seed.data());
        return k;
    }
    std::string sign_raw(std::string_view message) const {
        std::string sig(crypto_sign_BYTES, '\0');
        // The length output is left null because a detached Ed25519 signature has the fixed size
        // that the string was given above.
        crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(message.data()), message.size(), sk.data());
        return sig;
    }
    std::string sign(std::string_view message) const { return cu::encode_base64(sign_raw(message)); }
};

// "name hex" lines of a TEST seed file.
inline std::map<std::string, std::string> seed_lines(std::string_view file) {
    // A missing seed file gives an empty map here and no error; the callers' at() then throws
    // because the name is not found.
    std::istringstream lines(read_file(std::filesystem::path(CORVANE_UPDATE_TEST_KEYS_DIR) / std::string(file)));
    std::map<std::string, std::string> out;
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name, value;
        fields >> name >> value;
        // Fields are split at white space and further ones are ignored. If a name occurs twice,
        // the later line wins.
        out[name] = value;
    }
    return out;
}

inline const Ed25519& metadata_signer() {
    // The static is set once, on first use, and C++ makes that step thread-safe. If reading the
    // seed throws, the static stays unset and the next call tries again.
    static Ed25519 k = Ed25519::from_hex(seed_lines("metadata-seeds.txt").at("release-1"));
    return k;
}
inline const Ed25519& envelope_signer() {
    // The envelope has a key of its own, apart from the metadata's, so a test answer needs both
    // signers to be complete.
    static Ed25519 k = Ed25519::from_hex(seed_lines("envelope-seeds.txt").at("server-1"));
    return k;
}

// The standard Base64 of a pre-hashed minisign signature file over the bytes,
// made with the TEST updater key (the program's configured key); its trusted
// comment names `named` as minisign does ("timestamp:…\tfile:…\thashed").
inline std::string minisign_signature(std::string_view bytes, std::string_view named = "Corvane-0.29.0-setup") {
    static auto updater = seed_lines("updater-seed.txt");
    static Ed25519 key = Ed25519::from_hex(updater.at("seed"));
    // Eight raw bytes, decoded from the 16 hex digits of the seed file. They go into the signature
    // block so that a verifier can match the signature to its public key.
    std::string key_id(8, '\0');
    std::size_t len = 0;
    sodium_hex2bin(reinterpret_cast<unsigned char*>(key_id.data()), 8, updater.at("key_id").data(), 16, nullptr, &len,
                   nullptr);
    // The pre-hashed form signs the 64-byte BLAKE2b digest of the data and not the data itself, so
    // the same hash size has to be used on both sides.
    std::string hash(crypto_generichash_BYTES_MAX, '\0');
    crypto_generichash(reinterpret_cast<unsigned char*>(hash.data()), hash.size(),
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr, 0);
    std::string signature = key.sign_raw(hash);
    std::string trusted = "timestamp:1700000000\tfile:" + std::string(named) + "\thashed";
    // The second signature covers the raw first signature followed by the trusted comment, without
    // the "trusted comment: " prefix. This binds the file name to the signature: changing the name
    // alone makes the verification fail.
    std::string global = key.sign_raw(signature + trusted);
    // The block in the second line is "ED" (the mark of the pre-hashed form), the key id and the
    // signature: 2 + 8 + 64 = 74 bytes before Base64. The order of the four lines is part of the
    // format.
    std::string file = "untrusted comment: signature from minisign secret key\n" +
                       cu::encode_base64("ED" + key_id + signature) + "\ntrusted comment: " + trusted + "\n" +
                       cu::encode_base64(global) + "\n";
    return cu::encode_base64(file);
}

// Gives UTC with whole seconds: kNow - 60 becomes "2025-12-31T23:59:00Z". The text has 20
// characters and a final zero, so it fits the buffer.
inline std::string rfc3339(std::int64_t seconds) {
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buffer;
}

inline constexpr std::int64_t kNow = 1767225600;  // 2026-01-01T00:00:00Z
// The fixture's running version. UpdateApp repeats it as numbers in its semver, so both must
// change together; the default kit answer and many expectations also spell it out.
inline constexpr const char* kRunning = "0.28.1";
inline const std::string kInstaller = "#!/bin/sh\nexit 0\n";

// One release answer as the release server would send it.
struct ReleaseSpec {
    // The defaults describe an answer that should be offered: newer than kRunning, issued a minute
    // before kNow and valid for an hour after it. A test changes only the field it is about.
    std::string version = "0.29.0";
    bool mandatory = false;
    bool rollback = false;
    std::string channel = "stable";
    std::optional<std::string> install_id = std::nullopt;  // the installation's own when absent
    std::int64_t issued_at = kNow - 60;
    std::int64_t expires_at = kNow + 3600;
    // The two languages differ on purpose in shape: "en" has an empty "fixed" list, while "de" has
    // no such list at all.
    nlohmann::json notes = {{"en", {{"new", {"Faster lists"}}, {"fixed", nlohmann::json::array()}}},
                            {"de", {{"new", {"Schnellere Listen"}}}}};
    std::string installer = kInstaller;
    std::optional<std::string> signed_bytes = std::nullopt;  // what the signature covers; the installer when absent
    std::optional<std::string> signed_file = std::nullopt;   // the file it names; Corvane-<version>-setup when absent
    std::optional<std::uint64_t> size = std::nullopt;        // files[target].size; the installer's size when absent
    bool without_size = false;                               // no files entry for the target
};

// Builds the whole answer from one spec. The outer version, the metadata and the envelope all take
// the same r.version, while the size, signed bytes and signed file name can each be made to
// disagree with the installer.
inline nlohmann::json release_answer(const ReleaseSpec& r, std::string_view install_id) {
    nlohmann::json metadata = {{"version", r.version},     {"rollback", r.rollback},
                               {"mandatory", r.mandatory}, {"released_at", "2025-12-30T10:00:00Z"},
                               {"notes", r.notes},
                               {"files", r.without_size ? nlohmann::json::object()
                                                        : nlohmann::json{{"linux-x86_64",
                                                                          {{"size", r.size.value_or(r.installer.size())}}}}}};
    nlohmann::json envelope = {{"install_id", r.install_id.value_or(std::string(install_id))},
                               {"target", "linux-x86_64"},
                               {"offered_version", r.version},
                               {"channel", r.channel},
                               {"issued_at", rfc3339(r.issued_at)},
                               {"expires_at", rfc3339(r.expires_at)}};
    // Each document is turned into text once, and that same text is both signed and sent as a
    // string. Signing a second serialisation or sending the object itself would risk bytes that
    // differ from the signed ones.
    std::string m = metadata.dump(), e = envelope.dump();
    return {{"version", r.version},
            {"url", "https://releases.example/" + r.version + "/installer"},
            {"signature", minisign_signature(r.signed_bytes.value_or(r.installer),
                                             r.signed_file.value_or("Corvane-" + r.version + "-setup"))},
            {"corvane",
             {{"metadata", m},
              {"metadata_signature", metadata_signer().sign(m)},
              {"metadata_key", "release-1"},
              {"envelope", e},
              {"envelope_signature", envelope_signer().sign(e)},
              {"envelope_key", "server-1"}}}};
}

// ---------------------------------------------------------------- facility

// What the scripted facility answers, and what it was asked.
struct Facility {
    // Guards the fields below while a task runs. Code that holds it should not call back into a
    // test, because test callbacks take it themselves.
    std::mutex mutex;
    std::optional<nlohmann::json> answer;  // none: no release
    std::optional<up::UpdaterError> check_error;
    // Makes the updater's construction fail, which comes before a check or a download; the
    // settings are still recorded in `built`.
    bool build_fails = false;
    std::vector<up::UpdaterSettings> built;
    int checks = 0;
    // Download: the pieces handed out one by one, the announced size, a failure.
    std::vector<std::string> pieces = {kInstaller.substr(0, 5), kInstaller.substr(5)};
    // What the download claims as its total, independent of the size in the signed metadata; none
    // stands for a server that announces no length.
    std::optional<std::uint64_t> announced = kInstaller.size();
    std::optional<up::UpdaterError> download_error;
    int downloads = 0;
    std::vector<std::uint64_t> limits;  // the limit of each download
    std::optional<up::UpdaterError> install_error;
    std::vector<std::string> installed;  // bytes given to install
    // Progress seen by the test at each piece (copied under the lock).
    std::function<void()> after_piece;
};

// Has to be created through make_shared, since check() calls shared_from_this(), which throws for
// an object that no shared_ptr owns. Several updaters can share one Facility, so the counters run
// on across them.
class FakeUpdater final : public up::Updater, public std::enable_shared_from_this<FakeUpdater> {
public:
    FakeUpdater(std::shared_ptr<Facility> f, up::UpdaterSettings s) : f_(std::move(f)), s_(std::move(s)) {}

    asio::awaitable<Result<std::optional<up::Release>, up::UpdaterError>> check() override {
        std::optional<nlohmann::json> answer;
        {
            std::lock_guard lock(f_->mutex);
            ++f_->checks;
            // A scripted error wins over a scripted answer, and the check has been counted by
            // then.
            if (f_->check_error) co_return fail(*f_->check_error);
            answer = f_->answer;
        }
        // No scripted answer is a success with an empty value, not an error: it means that there
        // is nothing to offer.
        if (!answer) co_return std::optional<up::Release>();
        auto release = up::read_release_answer(*answer);
        if (!release) co_return fail(release.error());
        // The comparator comes from the settings of the code under test and gets the current
        // version first, then the offered one. If it returns false, the release is reported as
        // none. Both versions are dereferenced unchecked, so test versions must parse.
        if (!s_.comparator(*cu::parse_version(s_.current_version), *cu::parse_version(release->version)))
            co_return std::optional<up::Release>();
        // The release keeps its updater alive, so the download and the installation can still be
        // run on it after the check has returned.
        release->updater = shared_from_this();
        co_return std::optional<up::Release>(std::move(*release));
    }

    asio::awaitable<Result<std::vector<std::uint8_t>, up::UpdaterError>> download(const up::Release&,
                                                                                 std::uint64_t limit,
                                                                                 up::PieceCallback on_piece) override {
        std::vector<std::string> pieces;
        std::optional<std::uint64_t> announced;
        std::function<void()> after;
        {
            // The script is copied under the lock and the lock released before the pieces are
            // handed out, so the callbacks below can lock the facility without a deadlock.
            std::lock_guard lock(f_->mutex);
            ++f_->downloads;
            f_->limits.push_back(limit);
            if (f_->download_error) co_return fail(*f_->download_error);
            pieces = f_->pieces;
            announced = f_->announced;
            after = f_->after_piece;
        }
        std::vector<std::uint8_t> bytes;
        for (const auto& p : pieces) {
            // The comparison subtracts instead of adding, and cannot wrap because bytes.size()
            // never exceeds the limit here. With a limit of 16, the first piece leaves room for
            // 11, so the second one of 12 is refused before it is stored or reported.
            if (p.size() > limit - bytes.size()) co_return fail(up::UpdaterError{up::UpdaterError::Kind::Answer, "too large"});
            bytes.insert(bytes.end(), p.begin(), p.end());
            // Reports the size of this piece, not the running total; the receiver adds them up.
            // The test's own callback comes after it, so it sees progress that includes this
            // piece.
            on_piece(p.size(), announced);
            if (after) after();
        }
        co_return bytes;
    }

    asio::awaitable<Result<void, up::UpdaterError>> install(const up::Release&,
                                                            std::span<const std::uint8_t> bytes) override {
        std::lock_guard lock(f_->mutex);
        // A scripted failure returns before the bytes are recorded, so `installed` holds
        // successful installations only.
        if (f_->install_error) co_return fail(*f_->install_error);
        f_->installed.emplace_back(bytes.begin(), bytes.end());
        co_return Result<void, up::UpdaterError>();
    }

private:
    std::shared_ptr<Facility> f_;
    up::UpdaterSettings s_;
};

// ---------------------------------------------------------------- application

class RecordingWindow : public platform::Window {
public:
    explicit RecordingWindow(std::string label) : label_(std::move(label)) {}
    const std::string& label() const override { return label_; }
    void show() override { ++shows; }
    void set_focus() override { ++focuses; }
    // Only counts: the window stays in the app's map until a test calls remove_window().
    void close() override { ++closes; }
    Result<void, platform::ShellError> eval(std::string script) override {
        std::lock_guard lock(mutex);
        // The script is recorded before the failure is decided, so a failed evaluation still shows
        // up in `scripts`.
        scripts.push_back(std::move(script));
        if (eval_fails) return fail(platform::ShellError{platform::ShellError::Kind::Window, "the page is gone"});
        return {};
    }
    std::atomic<int> shows{0}, focuses{0}, closes{0};
    std::mutex mutex;
    std::vector<std::string> scripts;
    bool eval_fails = false;
    WindowConfiguration config;

private:
    std::string label_;
};

class UpdateApp : public platform::App {
public:
    // The key and the install mode are given twice, in the plugin section of the context and in
    // the config that updater() returns, so that readers of either one see the same values.
    UpdateApp() : runtime_(2, 1) {
        context_.package.version = kRunning;
        context_.package.semver = {0, 28, 1, "", ""};
        context_.package.identifier = "app.corvane.desktop";
        context_.plugins = {{"updater", {{"pubkey", std::string(cu::build_keys::updater_pubkey)},
                                         {"windows", {{"installMode", "passive"}}}}}};
        config_.pubkey = std::string(cu::build_keys::updater_pubkey);
        config_.install_mode = "passive";
        // Only the path is set; the folder itself appears when something is first written below
        // it.
        data_dir = folder_.path() / "app.corvane.desktop";
    }

    platform::StateRegistry& state() override { return registry; }
    Runtime& runtime() override { return runtime_; }
    const Context& context() const override { return context_; }
    // A null result stands for a program that was built without an updater configuration.
    const platform::UpdaterConfig* updater() const override { return has_updater ? &config_ : nullptr; }
    std::string_view app_host() const override { return "localhost"; }
    std::shared_ptr<platform::Window> get_window(std::string_view label) override {
        std::lock_guard lock(mutex_);
        auto it = windows.find(std::string(label));
        return it == windows.end() ? nullptr : it->second;
    }
    Result<std::shared_ptr<platform::Window>, platform::ShellError> build_window(const WindowConfiguration& config,
                                                                                 platform::WindowHooks) override {
        std::lock_guard lock(mutex_);
        // A refused window leaves no trace in `windows` or `built`.
        if (fail_windows) return fail(platform::ShellError{platform::ShellError::Kind::Window, "no window today"});
        auto window = std::make_shared<RecordingWindow>(config.label);
        window->config = config;
        // A second window with the same label takes the place of the first in the map, while
        // `built` keeps an entry for both.
        windows[config.label] = window;
        built.push_back(config);
        return std::shared_ptr<platform::Window>(window);
    }
    void exit(int code) override { exit_code = code; }
    Result<void, platform::ShellError> restart() override {
        // Counts attempts, so a restart that fails is counted as well. Nothing really restarts:
        // the calling task goes on after a success.
        ++restarts;
        if (restart_fails) return fail(platform::ShellError{platform::ShellError::Kind::Io, "no program to start"});
        return {};
    }
    Result<std::filesystem::path, platform::ShellError> app_data_dir() const override {
        if (!data_dir) return fail(platform::ShellError{platform::ShellError::Kind::Path, "no configuration folder"});
        return *data_dir;
    }
    Result<void, std::string> open_url(const std::string&) override { return {}; }
    Result<void, std::string> show_in_folder(const std::filesystem::path&) override { return {}; }
    // The work runs at once on the calling thread and is finished on return, so a caller must not
    // hold a lock that the work needs.
    void run_on_main_thread(std::function<void()> work) override { work(); }

    Context& mutable_context() { return context_; }
    // Returns the concrete type, which lets a test reach the counters, scripts and failure switch
    // that the platform interface hides.
    std::shared_ptr<RecordingWindow> window(std::string_view label) {
        std::lock_guard lock(mutex_);
        auto it = windows.find(std::string(label));
        return it == windows.end() ? nullptr : it->second;
    }
    std::vector<WindowConfiguration> built_windows() {
        std::lock_guard lock(mutex_);
        return built;
    }
    void add_window(const std::string& label) {
        std::lock_guard lock(mutex_);
        windows[label] = std::make_shared<RecordingWindow>(label);
    }
    void remove_window(const std::string& label) {
        std::lock_guard lock(mutex_);
        windows.erase(label);
    }

    platform::StateRegistry registry;
    // A test can clear it to get an app without a data folder; state_path() and what builds on it
    // need it set.
    std::optional<std::filesystem::path> data_dir;
    bool has_updater = true;
    bool fail_windows = false;
    std::atomic<int> restarts{0};
    bool restart_fails = false;
    std::optional<int> exit_code;
    std::map<std::string, std::shared_ptr<RecordingWindow>> windows;
    std::vector<WindowConfiguration> built;

private:
    TempFolder folder_;
    std::mutex mutex_;
    // Members are destroyed in reverse order, so the run time goes before the mutex, the temporary
    // folder and the registry that its tasks may use.
    Runtime runtime_;
    Context context_;
    platform::UpdaterConfig config_;
};

template <class T>
asio::awaitable<void> deliver_to(asio::awaitable<T> task, std::shared_ptr<std::promise<T>> promise) {
    try {
        // A promise of void takes no value, so the two cases need separate calls.
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            promise->set_value();
        } else {
            promise->set_value(co_await std::move(task));
        }
    } catch (...) {
        // The task is spawned detached, which drops its outcome. Passing the exception through the
        // promise makes it reappear in the test at future.get().
        promise->set_exception(std::current_exception());
    }
}

// Runs an awaitable on the app's run time and waits for its result.
template <class T>
T run_task(Runtime& runtime, asio::awaitable<T> task) {
    // The promise is shared with the coroutine because run_task can give up first; a task that
    // ends after the time limit then still has a valid promise to fill.
    auto promise = std::make_shared<std::promise<T>>();
    auto future = promise->get_future();
    asio::co_spawn(runtime.executor(), deliver_to(std::move(task), promise), asio::detached);
    if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready) throw std::runtime_error("task hung");
    return future.get();
}

// Waits (bounded) until the condition holds.
template <class F>
bool eventually(F condition) {
    // Polls for at least ten seconds (2000 pauses of 5 ms) from the test's thread, so the
    // condition must read only what is guarded or atomic. The last call after the loop gives a
    // change during the final pause its chance.
    for (int i = 0; i < 2000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}


// ---------------------------------------------------------------- test base

// An application with a session over a memory store, a scripted facility,
// an injected clock, sleeps that only count, a scripted roll-back server and
// a process starter that records.
class UpdatesTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto client = session::HttpClient::build();
        ASSERT_TRUE(client.ok());
        auto owned = std::make_unique<session::MemoryStore>();
        // The plain pointer is taken before the ownership moves into the session, and is valid for
        // as long as the registered session keeps its store.
        store = owned.get();
        store->set("server", "https://corvane.example");
        app.registry.manage(std::make_shared<session::Session>(app.runtime(), std::move(owned), std::move(*client)));
    }

    // The functions capture the fixture, so they must not be used after it is gone. Each call
    // returns a new environment over the same records.
    up::UpdateEnv env() {
        up::UpdateEnv e;
        e.clock = [this] { return now.load(); };
        e.make_updater = [this](up::UpdaterSettings settings) -> Result<std::shared_ptr<up::Updater>, up::UpdaterError> {
            std::lock_guard lock(facility->mutex);
            // The settings are recorded before the failure switch and before they are moved into
            // the updater, so `built` also shows refused attempts.
            facility->built.push_back(settings);
            if (facility->build_fails) return fail(up::UpdaterError{up::UpdaterError::Kind::Build, "refused"});
            return std::shared_ptr<up::Updater>(std::make_shared<FakeUpdater>(facility, std::move(settings)));
        };
        e.sleep = [this](std::chrono::milliseconds d) -> asio::awaitable<void> {
            // The background loop's long waits really wait (past the test's end).
            if (d >= std::chrono::seconds(20)) {
                // Such a wait is not recorded, so `sleeps` lists short waits only. After it the
                // coroutine touches nothing of the fixture, which may no longer exist by then.
                co_await up::timer_sleep(std::chrono::hours(1));
                co_return;
            }
            std::function<void(std::chrono::milliseconds)> hook;
            {
                std::lock_guard lock(sleep_mutex);
                sleeps.push_back(d);
                // The hook is copied under the lock but called without it, so it can itself call
                // slept(). Short waits return as soon as it is done, which lets minutes of waiting
                // pass in no time.
                hook = on_sleep;
            }
            if (hook) hook(d);
        };
        e.fetch_kit = [this](std::string address) -> asio::awaitable<Result<up::KitAnswer, std::string>> {
            std::lock_guard lock(kit_mutex);
            kit_requests.push_back(address);
            // An empty kit_answer is a failed connection. An answer with status 404 still counts
            // as a success at this level, and the code under test has to judge it.
            if (!kit_answer) co_return fail(std::string("could not connect"));
            co_return *kit_answer;
        };
        e.start_process = [this](const std::filesystem::path& program, const std::vector<std::string>& args)
            -> Result<void, std::string> {
            std::lock_guard lock(process_mutex);
            // The program and its arguments form one list with the program first, recorded even if
            // the start is then refused.
            started.push_back({program.string()});
            started.back().insert(started.back().end(), args.begin(), args.end());
            if (process_error) return fail(*process_error);
            return {};
        };
        return e;
    }

    std::filesystem::path state_path() const { return *app.data_dir / "updates.json"; }

    // Writes "updates.json" before start-up.
    void store_state(const cu::Stored& stored) { write_file(state_path(), cu::write_stored(stored)); }
    // Reads the disk and not the memory of Updates, so it shows what would survive a restart.
    // Unreadable text fails the test but returns an empty state, so the caller can go on.
    cu::Stored saved_state() {
        auto read = cu::read_stored(read_file(state_path()));
        EXPECT_TRUE(read.ok());
        return read.ok() ? *read : cu::Stored{};
    }

    // Runs the update half of the setup step; the registered Updates or null.
    std::shared_ptr<up::Updates> start() {
        up::setup_updates(app, env());
        return app.registry.get<up::Updates>();
    }

    // Makes saving "updates.json" fail: a non-empty folder stands in its place.
    void break_state_file() {
        // Can be called only once per test: a second call would find the non-empty folder, and
        // remove() throws on that.
        std::filesystem::remove(state_path());
        write_file(state_path() / "keep", "x");
    }

    std::string install_id() { return saved_state().install_id; }

    // A signed answer for this installation, served by the facility.
    void serve(const ReleaseSpec& spec, const std::shared_ptr<up::Updates>& updates) {
        // The id is read before the facility is locked, so the two locks are never held together.
        // A new answer replaces the previous one.
        std::string id = updates->stored().install_id;
        std::lock_guard lock(facility->mutex);
        facility->answer = release_answer(spec, id);
    }

    Result<up::CheckOutcome, std::string> check(bool user_asked) {
        return run_task(app.runtime(), up::check_for_update(app, user_asked));
    }

    // A kit of `version` in the roll-back folder.
    void keep_kit(const std::string& version, const std::string& bytes, std::optional<std::string> signature = {}) {
        // Without a given signature, the kit is signed for its own bytes and its own file name, so
        // it should verify; a test passes another one to get a kit that does not.
        auto kit = up::rollback_installer_paths(app, version);
        ASSERT_TRUE(kit.ok());
        write_file(kit->installer, bytes);
        write_file(kit->signature,
                   signature.value_or(minisign_signature(bytes, kit->installer.filename().string())));
    }

    std::vector<std::chrono::milliseconds> slept() {
        std::lock_guard lock(sleep_mutex);
        return sleeps;
    }
    std::vector<std::vector<std::string>> processes() {
        std::lock_guard lock(process_mutex);
        return started;
    }

    UpdateApp app;
    session::MemoryStore* store = nullptr;
    std::shared_ptr<Facility> facility = std::make_shared<Facility>();
    // The time that the code under test sees. It stands still unless a test stores a new value,
    // whatever sleeps go by.
    std::atomic<std::int64_t> now{kNow};

    std::mutex sleep_mutex;
    std::vector<std::chrono::milliseconds> sleeps;
    std::function<void(std::chrono::milliseconds)> on_sleep;

    std::mutex kit_mutex;
    std::vector<std::string> kit_requests;
    // By default the server gives a kit that fits the running version: the signature covers these
    // very bytes and names the file under which the kit is stored.
    std::optional<up::KitAnswer> kit_answer = up::KitAnswer{200, minisign_signature("kept 0.28.1", "Corvane-0.28.1-setup"),
                                                                "kept 0.28.1"};

    std::mutex process_mutex;
    std::vector<std::vector<std::string>> started;
    std::optional<std::string> process_error;
};

}  // namespace corvane::shell::testing
