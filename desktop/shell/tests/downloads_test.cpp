#include "corvane/log.hpp"
#include "downloads/mod.hpp"
#include "fake_app.hpp"

#include <gtest/gtest.h>

namespace corvane::shell {
namespace {

using platform::DownloadEvent;
using testing::FakeApp;
using testing::FakeChannel;

class DownloadsRegister : public ::testing::Test {
protected:
    void SetUp() override {
        app.registry.manage_value<Downloads>();
        downloads = app.registry.get<Downloads>();
    }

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

TEST_F(DownloadsRegister, RequestedDownloadIsAllowedAndChangesNothing) {
    DownloadEvent e;
    e.kind = DownloadEvent::Kind::Requested;
    e.path = "/home/u/Downloads/a.pdf";
    EXPECT_TRUE(record_download(app, e));
    EXPECT_TRUE(downloads->lock()->records.empty());
}

TEST_F(DownloadsRegister, ThirtyThreeDownloadsKeepTheLastThirtyTwo) {
    auto channel = watch(1);
    for (int i = 1; i <= 33; ++i) finish("/home/u/Downloads/file" + std::to_string(i) + ".pdf", true);
    EXPECT_EQ(reveal(1).value, nlohmann::json({{"code", "not_found"}}));
    for (std::uint64_t id : {2u, 17u, 33u}) EXPECT_TRUE(reveal(id).ok) << id;
    ASSERT_EQ(app.shown.size(), 3u);
    EXPECT_EQ(app.shown[0], "/home/u/Downloads/file2.pdf");
    EXPECT_EQ(app.shown[2], "/home/u/Downloads/file33.pdf");
    auto messages = channel->messages();
    ASSERT_EQ(messages.size(), 33u);
    EXPECT_EQ(messages[0], R"({"id":1,"name":"file1.pdf","success":true})");
    EXPECT_EQ(messages[32], R"({"id":33,"name":"file33.pdf","success":true})");
    EXPECT_EQ(reveal(34).value, nlohmann::json({{"code", "not_found"}}));
}

TEST_F(DownloadsRegister, FailedAndPathlessDownloadsTakeNoId) {
    auto channel = watch(3);
    finish("/home/u/Downloads/first.txt", true);
    finish("/home/u/Downloads/broken.zip", false);
    finish(std::nullopt, true);
    finish(std::nullopt, false);
    finish("/home/u/Downloads/second.txt", true);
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
    EXPECT_EQ(channel->messages(), std::vector<std::string>{R"({"id":2,"name":"late.txt","success":true})"});
    EXPECT_TRUE(reveal(1).ok);
}

TEST_F(DownloadsRegister, ASecondWatchReplacesTheFirstChannel) {
    auto old_page = watch(1);
    finish("/home/u/Downloads/a.txt", true);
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
    EXPECT_EQ(channel->messages().size(), 2u);
}

TEST_F(DownloadsRegister, FileManagerFailureIsNotOpened) {
    finish("/home/u/Downloads/a.txt", true);
    app.show_error = "no file manager";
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
