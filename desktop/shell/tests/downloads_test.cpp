/*
 * Checks the register of downloads: where a requested download is saved, which finished ones can
 * be shown again, and what a watching page is told. Events go through record_download, which fills
 * in the path for a request and, for a finished download, keeps a record and sends a notice to the
 * channel set by watch_downloads. reveal_download then looks up the id and has the app show the
 * file. The name helpers and the notice text are tested on plain strings, without an app.
 */
#include "corvane/log.hpp"
#include "downloads/mod.hpp"
#include "fake_app.hpp"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <tuple>

namespace corvane::shell {
namespace {

using platform::DownloadEvent;
using testing::FakeApp;
using testing::FakeChannel;

class DownloadsRegister : public ::testing::Test {
protected:
    void SetUp() override {
        app.registry.manage_value<Downloads>();
        // The registered object itself and not a copy: a channel set through this pointer receives
        // what record_download reports through the app.
        downloads = app.registry.get<Downloads>();
    }

    // Path and success are separate because they vary independently: a download can be reported as
    // successful without a path.
    void finish(std::optional<std::filesystem::path> path, bool success) {
        DownloadEvent e;
        e.kind = DownloadEvent::Kind::Finished;
        e.url = "https://server.example/file";
        e.path = std::move(path);
        e.success = success;
        record_download(app, e);
    }

    std::shared_ptr<FakeChannel> watch(std::uint32_t id) {
        auto channel = std::make_shared<FakeChannel>(id);
        EXPECT_TRUE(watch_downloads(*downloads, channel).ok);
        return channel;
    }

    platform::Answer reveal(std::uint64_t id) { return reveal_download(app, *downloads, id); }

    FakeApp app;
    std::shared_ptr<Downloads> downloads;
};

// A download folder of the test's own, removed afterwards.
struct Folder {
    std::filesystem::path path;
    Folder() {
        // mkdtemp overwrites the six X's in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/corvane-downloads-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~Folder() {
        // With an error_code remove_all reports a failure instead of throwing, and an exception
        // leaving a destructor would end the whole test program.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    void write(const std::string& name, const std::string& text) {
        std::FILE* f = std::fopen((path / name).c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    // A file that cannot be opened reads as empty text. The callers compare with non-empty text,
    // so a lost file still fails the test.
    std::string read(const std::string& name) {
        std::string text;
        if (std::FILE* f = std::fopen((path / name).c_str(), "rb")) {
            char buffer[256];
            std::size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
            std::fclose(f);
        }
        return text;
    }
};

TEST_F(DownloadsRegister, RequestedDownloadGetsAFileOfItsOwnAndNeverAnExistingOne) {
    // The person's own report.odt and report (1).odt are there already; two
    // downloads of report.odt get report (2).odt and report (3).odt, the
    // existing files keep their contents, and the web view's proposal (a file
    // elsewhere, or an existing one) is not used.
    Folder folder;
    app.downloads_folder = folder.path;
    folder.write("report.odt", "mine");
    folder.write("report (1).odt", "mine too");
    std::vector<std::filesystem::path> chosen;
    for (int i = 0; i < 2; ++i) {
        DownloadEvent e;
        e.kind = DownloadEvent::Kind::Requested;
        e.suggested_name = "report.odt";
        // The path goes in as the web view's proposal and comes back as the file chosen by
        // record_download.
        e.path = folder.path / "report.odt";
        ASSERT_TRUE(record_download(app, e));
        ASSERT_TRUE(e.path);
        chosen.push_back(*e.path);
    }
    // The plain name and (1) are taken, so the first round gets (2). That file exists from then
    // on, which moves the second round to (3).
    EXPECT_EQ(chosen[0], folder.path / "report (2).odt");
    EXPECT_EQ(chosen[1], folder.path / "report (3).odt");
    EXPECT_EQ(folder.read("report.odt"), "mine");
    EXPECT_EQ(folder.read("report (1).odt"), "mine too");
    EXPECT_TRUE(std::filesystem::exists(chosen[1])) << "the name is taken at once, before the download starts";
    // A request reserves a file but makes no record; that waits until the download has finished.
    EXPECT_TRUE(downloads->lock()->records.empty());

    // A name that tries to leave the folder, or none at all.
    DownloadEvent escape;
    escape.kind = DownloadEvent::Kind::Requested;
    escape.suggested_name = "../../etc/passwd";
    ASSERT_TRUE(record_download(app, escape));
    // Only the last component of the suggestion is kept, so the file lands inside the folder.
    EXPECT_EQ(escape.path, folder.path / "passwd");
    DownloadEvent nameless;
    nameless.kind = DownloadEvent::Kind::Requested;
    ASSERT_TRUE(record_download(app, nameless));
    EXPECT_EQ(nameless.path, folder.path / "download");
}

TEST_F(DownloadsRegister, NoDownloadFolderRefusesTheDownload) {
    log::Capture capture;
    DownloadEvent e;
    e.kind = DownloadEvent::Kind::Requested;
    e.suggested_name = "a.pdf";
    EXPECT_FALSE(record_download(app, e));
    Folder folder;
    // A folder that is set but does not exist is refused as well, with a message of its own.
    app.downloads_folder = folder.path / "missing";
    EXPECT_FALSE(record_download(app, e));
    auto events = capture.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].message, "there is no folder to save downloads in");
    EXPECT_EQ(events[1].message, "the download could not be saved");
}

TEST(DownloadNames, NumberingAndSafeNames) {
    // The number goes before the extension. In data.tar.gz the extension is .tar.gz, but in a.b.c
    // it is just .c, and a leading dot as in .profile starts no extension.
    const std::vector<std::tuple<std::string, unsigned, std::string>> numbered = {
        {"report.odt", 1, "report (1).odt"},
        {"report.odt", 12, "report (12).odt"},
        {"notes", 1, "notes (1)"},
        {".profile", 1, ".profile (1)"},
        {"data.tar.gz", 2, "data (2).tar.gz"},
        {"a.b.c", 1, "a.b (1).c"},
        {"Счёт №5.pdf", 1, "Счёт №5 (1).pdf"},
    };
    for (const auto& [name, n, expected] : numbered) EXPECT_EQ(numbered_name(name, n), expected) << name;

    // Slashes and backslashes both separate components, control characters are dropped, and the
    // stray byte FF becomes U+FFFD, written EF BF BD. The long name is cut to its first 200
    // characters, which takes the extension with it.
    const std::vector<std::pair<std::string, std::string>> safe = {
        {"report.odt", "report.odt"},
        {"dir/sub/report.odt", "report.odt"},
        {"C:\\Users\\x\\report.odt", "report.odt"},
        {"..", "download"},
        {".", "download"},
        {"", "download"},
        {"a\nb\tc.txt", "abc.txt"},
        {"bad\xff.txt", "bad\xEF\xBF\xBD.txt"},
        {std::string(300, 'x') + ".pdf", std::string(200, 'x')},
    };
    for (const auto& [suggested, expected] : safe) EXPECT_EQ(safe_download_name(suggested), expected) << suggested;
}

TEST_F(DownloadsRegister, ThirtyThreeDownloadsKeepTheLastThirtyTwo) {
    auto channel = watch(1);
    for (int i = 1; i <= 33; ++i) finish("/home/u/Downloads/file" + std::to_string(i) + ".pdf", true);
    // The register holds 32 records, so the 33rd download pushed out id 1. The ids do not shift: 2
    // still stands for file2.pdf.
    EXPECT_EQ(reveal(1).value, nlohmann::json({{"code", "not_found"}}));
    for (std::uint64_t id : {2u, 17u, 33u}) EXPECT_TRUE(reveal(id).ok) << id;
    ASSERT_EQ(app.shown.size(), 3u);
    EXPECT_EQ(app.shown[0], "/home/u/Downloads/file2.pdf");
    EXPECT_EQ(app.shown[2], "/home/u/Downloads/file33.pdf");
    auto messages = channel->messages();
    // Dropping a record does not touch its notice, so all 33 were announced.
    ASSERT_EQ(messages.size(), 33u);
    EXPECT_EQ(messages[0], R"({"id":1,"name":"file1.pdf","success":true})");
    EXPECT_EQ(messages[32], R"({"id":33,"name":"file33.pdf","success":true})");
    EXPECT_EQ(reveal(34).value, nlohmann::json({{"code", "not_found"}}));
}

TEST_F(DownloadsRegister, FailedAndPathlessDownloadsTakeNoId) {
    auto channel = watch(3);
    finish("/home/u/Downloads/first.txt", true);
    finish("/home/u/Downloads/broken.zip", false);
    // Announced as a success, but with a null id, because there is no file to show.
    finish(std::nullopt, true);
    finish(std::nullopt, false);
    finish("/home/u/Downloads/second.txt", true);
    // The downloads without an id use up no number: second.txt gets 2 although it is the fifth
    // event.
    EXPECT_EQ(channel->messages(), (std::vector<std::string>{
                                       R"({"id":1,"name":"first.txt","success":true})",
                                       R"({"id":null,"name":"broken.zip","success":false})",
                                       R"({"id":null,"name":null,"success":true})",
                                       R"({"id":null,"name":null,"success":false})",
                                       R"({"id":2,"name":"second.txt","success":true})",
                                   }));
    EXPECT_EQ(downloads->lock()->records.size(), 2u);
}

TEST_F(DownloadsRegister, DownloadsBeforeWatchingAreKeptButAnnouncedToNobody) {
    finish("/home/u/Downloads/early.txt", true);
    auto channel = watch(1);
    finish("/home/u/Downloads/late.txt", true);
    // Earlier downloads are not replayed to a new watcher. early.txt took id 1 unannounced, so the
    // first notice carries id 2, and id 1 can still be revealed.
    EXPECT_EQ(channel->messages(), std::vector<std::string>{R"({"id":2,"name":"late.txt","success":true})"});
    EXPECT_TRUE(reveal(1).ok);
}

TEST_F(DownloadsRegister, ASecondWatchReplacesTheFirstChannel) {
    auto old_page = watch(1);
    finish("/home/u/Downloads/a.txt", true);
    // The same channel id as before but another object; the later call wins, whatever the id.
    auto new_page = watch(1);
    finish("/home/u/Downloads/b.txt", true);
    EXPECT_EQ(old_page->messages().size(), 1u);
    EXPECT_EQ(new_page->messages(), std::vector<std::string>{R"({"id":2,"name":"b.txt","success":true})"});
}

TEST_F(DownloadsRegister, AChannelNobodyListensOnIsKeptWithADebugEvent) {
    auto channel = watch(1);
    channel->listening = false;
    log::Capture capture;
    finish("/home/u/Downloads/a.txt", true);
    EXPECT_TRUE(capture.saw(log::Level::Debug, "no window listens for downloads"));
    channel->listening = true;
    finish("/home/u/Downloads/b.txt", true);
    // The fake keeps a message even while nobody listens, so two messages mean that the failed
    // delivery did not unset the channel.
    EXPECT_EQ(channel->messages().size(), 2u);
}

TEST_F(DownloadsRegister, FileManagerFailureIsNotOpened) {
    finish("/home/u/Downloads/a.txt", true);
    app.show_error = "no file manager";
    // Started after the download has finished, so the single event counted below can only come
    // from the reveal.
    log::Capture capture;
    EXPECT_EQ(reveal(1).value, nlohmann::json({{"code", "not_opened"}}));
    auto events = capture.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].message, "the download folder did not open");
    EXPECT_EQ(events[0].target, "corvane_desktop::commands");
    EXPECT_EQ(events[0].field("error"), "no file manager");
}

TEST_F(DownloadsRegister, APoisonedRegisterRecordsNothingAndFindsNothing) {
    finish("/home/u/Downloads/a.txt", true);
    try {
        // The guard has to live inside the try block: the exception destroys it while unwinding,
        // and that is what poisons the register. Later calls still return, and watching even
        // answers ok, but no notice is sent and the earlier download is no longer found.
        auto guard = downloads->lock();
        throw std::runtime_error("holder failed");
    } catch (const std::runtime_error&) {
    }
    auto channel = std::make_shared<FakeChannel>(1);
    EXPECT_TRUE(watch_downloads(*downloads, channel).ok);
    finish("/home/u/Downloads/b.txt", true);
    EXPECT_TRUE(channel->messages().empty());
    EXPECT_EQ(reveal(1).value, nlohmann::json({{"code", "not_found"}}));
}

TEST(DownloadNames, FinalComponentAsText) {
    // Trailing slashes and "/." do not count as components, while the root, a final ".." and an
    // empty path have no name. Bytes that are not valid UTF-8 become U+FFFD: once for the cut
    // sequence E2 82, but three times for ED A0 80, an encoded surrogate whose bytes are replaced
    // one by one.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"/home/u/Downloads/report.pdf", "report.pdf"},
        {"/home/u/Downloads/dir/", "dir"},
        {"/home/u/Downloads/./x.txt/.", "x.txt"},
        {"/", std::nullopt},
        {"/home/..", std::nullopt},
        {"", std::nullopt},
        {"/tmp/caf\xC3\xA9.txt", "caf\xC3\xA9.txt"},
        {"/tmp/bad\xFF.txt", "bad\xEF\xBF\xBD.txt"},
        {"/tmp/cut\xE2\x82", "cut\xEF\xBF\xBD"},
        {"/tmp/\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(download_name(path), name) << path;
}

TEST(DownloadNotices, NamesAreEscapedAsJson) {
    std::string notice = download_notice(5, std::string("a\"b\\c\nd\x01.txt"), true);
    EXPECT_EQ(notice, R"({"id":5,"name":"a\"b\\c\nd\u0001.txt","success":true})");
    EXPECT_EQ(nlohmann::json::parse(notice)["name"], "a\"b\\c\nd\x01.txt");
}

}  // namespace
}  // namespace corvane::shell
