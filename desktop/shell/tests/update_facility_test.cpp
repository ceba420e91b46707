// The HTTP updater facility and the whole run-time update against a local
// release server: the check with its placeholders filled, the download with
// its pieces and signature check, the installer started as an owner-only
// program with the passive-mode arguments, and the roll-back client.
#include "test_server.hpp"
#include "update_fixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace corvane::shell::testing {
namespace {

using corvane::testing::TestRequest;
using corvane::testing::TestResponse;
using corvane::testing::TestServer;

// A release server: the offer, the installer and the roll-back kit.
struct ReleaseServer {
    // answer() holds this for a whole request, and the fixture takes it to swap the offer or the
    // installer while the server is running, so a request never sees a half-made change.
    std::mutex mutex;
    std::optional<nlohmann::json> offer;  // none: 204
    // Used only when an offer is set; without one the answer is 204 whatever this says.
    int offer_status = 200;
    std::string installer = kInstaller;
    std::string kit = "kept 0.28.1";
    // Signs the same text as kit above. The two must change together, or the kept installer no
    // longer verifies at the end of the whole-update test.
    std::optional<std::string> kit_signature = minisign_signature("kept 0.28.1", "Corvane-0.28.1-setup");
    bool kit_moved = false;  // the kit's address redirects to /files/kit

    TestResponse answer(const TestRequest& request) {
        std::lock_guard lock(mutex);
        // Matched by prefix because the query string is part of the target. The file routes below
        // carry no query and are compared whole.
        if (request.target.starts_with("/api/v1/desktop/updates")) {
            if (!offer) return TestResponse{204, {}, "", {}};
            return TestResponse::json(offer_status, offer->dump());
        }
        if (request.target == "/files/installer") {
            return TestResponse{200, {{"Content-Type", "application/octet-stream"}}, installer, {}};
        }
        // Must come before the next branch, which matches the same address and would otherwise
        // serve the kit without redirecting.
        if (request.target == "/api/v1/desktop/releases/0.28.1/linux-x86_64/package" && kit_moved) {
            return TestResponse{302, {{"Location", "/files/kit"}}, "", {}};
        }
        if (request.target == "/api/v1/desktop/releases/0.28.1/linux-x86_64/package" ||
            (request.target == "/files/kit" && kit_moved)) {
            TestResponse r{200, {{"Content-Type", "application/octet-stream"}}, kit, {}};
            // The signature travels only with the kit itself. The 302 answer has none, so a client
            // that kept the first answer's headers would lose it.
            if (kit_signature) r.headers.emplace_back("x-updater-signature", *kit_signature);
            return r;
        }
        return TestResponse::json(404, "{}");
    }
};

// An installer that writes its program path and arguments, one a line.
std::string recording_installer(const std::filesystem::path& out) {
    // The output is written to a .part file and then renamed, so a test that finds the record
    // always reads it complete. The path stands in single quotes and must not contain one itself.
    return "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + out.string() + ".part'\nmv '" + out.string() + ".part' '" +
           out.string() + "'\n";
}

// A final newline adds no empty last line, and empty text gives an empty list, so line counts
// match what the installer printed.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

class HttpFacility : public UpdatesTest {
protected:
    void SetUp() override {
        UpdatesTest::SetUp();
        // The stored server address points at the local server, so code that looks it up for
        // itself also stays on this machine.
        store->set("server", server.base_url());
    }

    up::UpdaterSettings settings(std::string endpoint) {
        up::UpdaterSettings s;
        s.endpoint = std::move(endpoint);
        // The comparison is for a different version, not a newer one; only the version that is
        // already running counts as no release.
        s.comparator = up::version_differs;
        s.current_version = kRunning;
        s.pubkey = std::string(cu::build_keys::updater_pubkey);
        return s;
    }
    std::shared_ptr<up::Updater> build(std::string endpoint, up::ProcessRunner runner = {}) {
        auto built = up::build_http_updater(settings(std::move(endpoint)), std::move(runner));
        // A function that returns a value cannot use ASSERT, so a failed build is recorded here
        // and a null pointer returned. Callers that want to stop must check it.
        EXPECT_TRUE(built.ok());
        return built.ok() ? *built : nullptr;
    }
    std::string endpoint() {
        return up::release_endpoint(server.base_url(), "11111111-2222-4333-8444-555555555555");
    }
    void offer(const ReleaseSpec& spec, std::string_view install_id) {
        nlohmann::json answer = release_answer(spec, install_id);
        // Replaces the address from release_answer with the local one. The server's port is not
        // fixed in the spec, so it has to be filled in here.
        answer["url"] = server.base_url() + "/files/installer";
        std::lock_guard lock(releases.mutex);
        releases.offer = answer;
        releases.installer = spec.installer;
    }

    // Declared before the server and therefore destroyed after it: the server's handler reads
    // releases for as long as it can receive requests.
    ReleaseServer releases;
    TestServer server{[this](const TestRequest& r) { return releases.answer(r); }, 4};
    TempFolder out;
};

TEST_F(HttpFacility, CheckFillsThePlaceholdersAndReadsItsMembers) {
    auto updater = build(endpoint());
    ASSERT_TRUE(updater);

    // No release.
    auto none = run_task(app.runtime(), updater->check());
    // Two layers are checked: the outer result says that the request worked, the inner optional
    // says whether there is a release. A 204 is a success with nothing inside.
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(*none);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/api/v1/desktop/updates?target=linux-x86_64&current_version=0.28.1&channel=stable"
                                  "&install_id=11111111-2222-4333-8444-555555555555");

    offer({}, "11111111-2222-4333-8444-555555555555");
    auto found = run_task(app.runtime(), updater->check());
    ASSERT_TRUE(found.ok());
    ASSERT_TRUE(*found);
    EXPECT_EQ((*found)->version, "0.29.0");
    EXPECT_EQ((*found)->download_url, server.base_url() + "/files/installer");
    // The check passes the signature on as received. It is compared with the installer's bytes
    // only in download and install, so a bad one does not make the check fail.
    EXPECT_EQ((*found)->signature, minisign_signature(kInstaller));
    EXPECT_TRUE((*found)->answer.contains("corvane"));

    // The same version as the running one is no release.
    offer({.version = "0.28.1"}, "x");
    auto same = run_task(app.runtime(), updater->check());
    ASSERT_TRUE(same.ok());
    EXPECT_FALSE(*same);

    // Answers it cannot read, and error statuses.
    struct Case {
        const char* name;
        std::function<void(nlohmann::json&)> change;
        int status;
        up::UpdaterError::Kind kind;
    };
    const Case cases[] = {
        {"error status", [](nlohmann::json&) {}, 500, up::UpdaterError::Kind::Status},
        {"no version", [](nlohmann::json& a) { a.erase("version"); }, 200, up::UpdaterError::Kind::Answer},
        {"not a version", [](nlohmann::json& a) { a["version"] = "latest"; }, 200, up::UpdaterError::Kind::Answer},
        {"file address", [](nlohmann::json& a) { a["url"] = "file:///etc/passwd"; }, 200, up::UpdaterError::Kind::Answer},
        {"no signature", [](nlohmann::json& a) { a["signature"] = ""; }, 200, up::UpdaterError::Kind::Answer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case edits the stored answer, so each starts from a fresh one. offer() does not
        // reset the status, which is why every case sets its own; without that, the 500 of the
        // first case would carry over into the rest.
        offer({}, "x");
        {
            std::lock_guard lock(releases.mutex);
            c.change(*releases.offer);
            releases.offer_status = c.status;
        }
        auto failed = run_task(app.runtime(), updater->check());
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error().kind, c.kind);
    }

    // A server that is not there.
    auto gone = build("http://127.0.0.1:1/api/v1/desktop/updates");
    auto unreachable = run_task(app.runtime(), gone->check());
    ASSERT_FALSE(unreachable.ok());
    EXPECT_EQ(unreachable.error().kind, up::UpdaterError::Kind::Transport);
}

TEST_F(HttpFacility, BuildRefusesUnusableSettings) {
    // Unusable settings are refused when the updater is built, before any request is sent.
    EXPECT_FALSE(up::build_http_updater(settings("ftp://desk.example/updates")).ok());
    auto keyless = settings(endpoint());
    keyless.pubkey.clear();
    EXPECT_FALSE(up::build_http_updater(keyless).ok());
}

TEST_F(HttpFacility, DownloadReportsPiecesAndRefusesABadSignature) {
    auto updater = build(endpoint());
    // The size equals the limit passed to download below, which shows that the limit is inclusive.
    // The answer is made for the id x while the endpoint asks with another one, so the updater
    // itself does not compare them.
    offer({.installer = std::string(200000, 'x')}, "x");
    auto release = run_task(app.runtime(), updater->check());
    ASSERT_TRUE(release.ok() && *release);

    std::uint64_t received = 0;
    std::optional<std::uint64_t> announced;
    auto bytes = run_task(app.runtime(), updater->download(**release, 200000, [&](std::size_t n, std::optional<std::uint64_t> t) {
        // The callback gets the size of one piece, not a running total, so the caller has to add
        // them up. The second value is the announced full size.
        received += n;
        announced = t;
    }));
    ASSERT_TRUE(bytes.ok()) << up::describe(bytes.error());
    EXPECT_EQ(bytes->size(), 200000u);
    EXPECT_EQ(received, 200000u);
    EXPECT_EQ(announced, 200000u);

    // The installer on the server is not the one the answer signed.
    {
        std::lock_guard lock(releases.mutex);
        // The replacement has the same length, so neither the size nor the limit can give it away;
        // only the signature kept from the earlier check does.
        releases.installer = std::string(200000, 'y');
    }
    auto tampered = run_task(app.runtime(), updater->download(**release, 200000, [](std::size_t, std::optional<std::uint64_t>) {}));
    ASSERT_FALSE(tampered.ok());
    EXPECT_EQ(tampered.error().kind, up::UpdaterError::Kind::Signature);
    // Nor does install accept bytes that do not match.
    std::vector<std::uint8_t> other(10, 'z');
    // install checks the signature again and does not rely on its bytes having come from download.
    auto refused = run_task(app.runtime(), updater->install(**release, other));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, up::UpdaterError::Kind::Signature);
}

TEST_F(HttpFacility, RollbackClientFollowsARedirectToTheKit) {
    releases.kit_moved = true;
    auto answer = run_task(app.runtime(), up::fetch_rollback_kit(up::rollback_kit_address(server.base_url(), "0.28.1")));
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, "kept 0.28.1");
    // The signature must come from the answer at the end of the redirect, since the first answer
    // carries none.
    EXPECT_EQ(answer->signature, releases.kit_signature);
    EXPECT_EQ(server.count("/files/kit"), 1);
}

TEST_F(HttpFacility, RollbackClientReadsNoMoreThanItsLimit) {
    const std::string address = up::rollback_kit_address(server.base_url(), "0.28.1");
    const std::uint64_t size = std::string("kept 0.28.1").size();
    // The kit text is 11 bytes long, so a limit of 10 refuses it and a limit of 11, tried next,
    // accepts it.
    auto refused = run_task(app.runtime(), up::fetch_rollback_kit(address, size - 1));
    ASSERT_FALSE(refused.ok());
    EXPECT_THAT(refused.error(), ::testing::HasSubstr("larger than"));
    auto exact = run_task(app.runtime(), up::fetch_rollback_kit(address, size));
    ASSERT_TRUE(exact.ok()) << exact.error();
    EXPECT_EQ(exact->body, "kept 0.28.1");
}

// An installer that writes its program path, its arguments, its mode and
// where each of its descriptors leads, one a line, then ends with `status`.
std::string inspecting_installer(const std::filesystem::path& out, int status) {
    // The shell's own process number is used to list its descriptors, so the record shows what the
    // installer was started with and not what ls opened. The redirections apply to single commands
    // only and leave the shell's descriptors alone.
    std::string part = "'" + out.string() + ".part'";
    return "#!/bin/sh\n{ printf '%s\\n' \"$0\" \"$@\"; stat -c %a \"$0\"; } > " + part + "\nls -l /proc/$$/fd >> " +
           part + "\nmv " + part + " '" + out.string() + "'\nexit " + std::to_string(status) + "\n";
}

TEST_F(HttpFacility, InstallRunsAnOwnerOnlyInstallerWithoutOurDescriptorsAndWaitsForIt) {
    // A descriptor that any child would inherit unless it is closed for it.
    int leaky[2];
    // pipe() does not set close-on-exec, so both ends stay open in any child unless the code that
    // starts the installer closes them.
    ASSERT_EQ(::pipe(leaky), 0);
    auto record = out.path() / "installer";
    for (int status : {0, 3}) {
        SCOPED_TRACE(status);
        // Both rounds write to the same path. Without this, the second round could read the record
        // of the first and pass without its installer having run.
        std::filesystem::remove(record);
        std::string installer = inspecting_installer(record, status);
        auto updater = build(endpoint());
        offer({.installer = installer}, "x");
        auto release = run_task(app.runtime(), updater->check());
        ASSERT_TRUE(release.ok() && *release);
        auto bytes = run_task(app.runtime(), updater->download(**release, up::kInstallerLimit,
                                                               [](std::size_t, std::optional<std::uint64_t>) {}));
        ASSERT_TRUE(bytes.ok());
        auto installed = run_task(app.runtime(), updater->install(**release, *bytes));
        if (status == 0) {
            ASSERT_TRUE(installed.ok()) << up::describe(installed.error());
        } else {
            ASSERT_FALSE(installed.ok());
            // A non-zero exit counts as a failed install and the status is named in the message,
            // so install must wait for the program and cannot merely start it.
            EXPECT_EQ(installed.error().kind, up::UpdaterError::Kind::Install);
            EXPECT_THAT(installed.error().message, ::testing::HasSubstr("status 3"));
        }
        // It has ended by the time install answers, and its folder is gone.
        ASSERT_TRUE(std::filesystem::exists(record));
        auto lines = lines_of(read_file(record));
        ASSERT_GE(lines.size(), 4u);
        EXPECT_EQ(std::filesystem::path(lines[0]).filename(), "Corvane-0.29.0-setup");
        EXPECT_THAT(std::vector<std::string>(lines.begin() + 1, lines.begin() + 3), ::testing::ElementsAre("/P", "/UPDATE"));
        EXPECT_EQ(lines[3], "700");
        // The folder is removed in both rounds, so a failed installer leaves nothing behind
        // either.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(lines[0]).parent_path()));
        std::vector<std::string> descriptors;
        for (auto it = lines.begin() + 4; it != lines.end(); ++it) {
            // Keeps the text from the last space before the arrow: a line ending in "64 Jan 1
            // 10:00 0 -> /dev/null" becomes "0 -> /dev/null". The total line printed by ls has no
            // arrow and is skipped.
            if (it->find(" -> ") != std::string::npos) descriptors.push_back(it->substr(it->rfind(' ', it->find(" -> ") - 1) + 1));
        }
        EXPECT_THAT(descriptors, ::testing::Contains("0 -> /dev/null"));
        EXPECT_THAT(descriptors, ::testing::Contains("2 -> /dev/null"));
        // Every descriptor is checked, not just the two pipe ends, so an inherited connection to
        // the release server would fail here as well.
        for (const auto& d : descriptors) {
            EXPECT_THAT(d, ::testing::Not(::testing::HasSubstr("pipe:")));
            EXPECT_THAT(d, ::testing::Not(::testing::HasSubstr("socket:")));
        }
    }
    ::close(leaky[0]);
    ::close(leaky[1]);
}

TEST_F(HttpFacility, DownloadStopsAtItsLimit) {
    auto updater = build(endpoint());
    offer({.installer = std::string(300000, 'x')}, "x");
    auto release = run_task(app.runtime(), updater->check());
    ASSERT_TRUE(release.ok() && *release);
    std::uint64_t received = 0;
    // The limit is one byte below the 300000 announced. The refusal is an Answer error, not a
    // Signature one, because the bytes are never fetched to be verified.
    auto bounded = run_task(app.runtime(), updater->download(**release, 299999, [&](std::size_t n, std::optional<std::uint64_t>) {
        received += n;
    }));
    ASSERT_FALSE(bounded.ok());
    EXPECT_EQ(bounded.error().kind, up::UpdaterError::Kind::Answer);
    // The announced size alone stops it before any piece is taken.
    EXPECT_EQ(received, 0u);
    // The same release can be downloaded again after a refusal, and a size equal to the limit is
    // accepted.
    auto exact = run_task(app.runtime(), updater->download(**release, 300000, [](std::size_t, std::optional<std::uint64_t>) {}));
    EXPECT_TRUE(exact.ok());
}

// The check, the install task and the roll-back client over HTTP, with a
// fake installer that records how it was started.
TEST_F(HttpFacility, TheWholeUpdateAgainstALocalReleaseServer) {
    auto record = out.path() / "arguments";
    auto e = env();
    // Only the updater and the kit client are replaced by the HTTP ones; the rest of the
    // environment is still the fixture's. Both must be set before setup_updates, which takes the
    // environment over.
    e.make_updater = [](up::UpdaterSettings s) { return up::build_http_updater(std::move(s)); };
    e.fetch_kit = [](std::string address) { return up::fetch_rollback_kit(std::move(address)); };
    up::setup_updates(app, std::move(e));
    auto updates = app.registry.get<up::Updates>();
    ASSERT_TRUE(updates);

    // A tampered installer never reaches the installer's start.
    offer({.installer = recording_installer(record), .signed_bytes = "something else"}, updates->stored().install_id);
    ASSERT_EQ(check(true).value_or(up::CheckOutcome::UpToDate), up::CheckOutcome::Offered);
    up::start_install(app, updates);
    ASSERT_TRUE(eventually([&] { return updates->progress().state == "failed"; }));
    EXPECT_EQ(updates->progress().error, "download_failed");
    // No kit was requested, so the installer is verified before anything is fetched for a
    // roll-back. A bad download costs no further requests.
    EXPECT_EQ(server.count("/api/v1/desktop/releases/"), 0);
    EXPECT_FALSE(std::filesystem::exists(record));

    // A sound one: downloaded, the kit kept, the trial begun, the installer run.
    offer({.installer = recording_installer(record)}, updates->stored().install_id);
    ASSERT_EQ(check(true).value_or(up::CheckOutcome::UpToDate), up::CheckOutcome::Offered);
    up::start_install(app, updates);
    ASSERT_TRUE(eventually([&] { return app.restarts.load() == 1; })) << updates->progress().state;
    ASSERT_TRUE(std::filesystem::exists(record));
    auto lines = lines_of(read_file(record));
    // The first line is skipped because it holds the installer's temporary path, which the test
    // cannot know beforehand.
    EXPECT_THAT(std::vector<std::string>(lines.begin() + 1, lines.end()), ::testing::ElementsAre("/P", "/UPDATE"));

    // Building the script again from the same path gives the same bytes, so its length is the
    // exact size expected. The counts also show that nothing from the failed attempt was added.
    EXPECT_EQ(updates->progress().downloaded, recording_installer(record).size());
    EXPECT_EQ(updates->progress().total, recording_installer(record).size());
    for (const auto& request : server.requests()) {
        // No request to the release server may carry the user's credentials, whether for the
        // check, the installer or the kit.
        EXPECT_EQ(request.header("Authorization"), nullptr) << request.target;
    }
    // The kit fetched is for 0.28.1, the version being left, since that is the one a roll-back
    // would need. It is fetched once, during the second attempt.
    EXPECT_EQ(server.count("/api/v1/desktop/releases/0.28.1/linux-x86_64/package"), 1);
    auto kit = up::rollback_installer_paths(app, "0.28.1");
    EXPECT_TRUE(up::verify_kept_installer(std::string(cu::build_keys::updater_pubkey), *kit).ok());
    // The saved trial names the new version first and the one to return to second. It is on record
    // by the time the restart is requested, so the next start can find it.
    EXPECT_EQ(*saved_state().trial, (cu::Trial{"0.29.0", "0.28.1", 0}));
}

}  // namespace
}  // namespace corvane::shell::testing
