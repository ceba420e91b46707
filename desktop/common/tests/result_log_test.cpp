#include "corvane/log.hpp"
#include "corvane/result.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

corvane::Result<int, std::string> halve(int n) {
    if (n % 2 != 0) return corvane::fail(std::string("odd"));
    return n / 2;
}

TEST(Result, CarriesValueOrError) {
    auto even = halve(8);
    ASSERT_TRUE(even.ok());
    EXPECT_EQ(*even, 4);
    auto odd = halve(3);
    ASSERT_FALSE(odd.ok());
    EXPECT_EQ(odd.error(), "odd");
    EXPECT_EQ(odd.value_or(-1), -1);
}

TEST(Log, EventsAreDroppedWithoutSinkAndCapturedWithOne) {
    EXPECT_FALSE(corvane::log::has_sink());
    corvane::log::warn("corvane_desktop", "not seen");
    corvane::log::Capture capture;
    corvane::log::warn("corvane_desktop", "updates are off", {{"error", "disk full"}});
    auto events = capture.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].target, "corvane_desktop");
    EXPECT_EQ(events[0].field("error"), "disk full");
    EXPECT_TRUE(capture.saw(corvane::log::Level::Warn, "updates are off"));
}

// A capture that ends while another thread is delivering an event to it:
// the late event lands in the capture's own store, never in freed memory.
TEST(Log, CapturesEndSafelyWhileOtherThreadsRaiseEvents) {
    std::atomic<bool> stop{false};
    std::thread raiser([&] {
        while (!stop.load()) corvane::log::debug("corvane_desktop::downloads", "no window listens for downloads");
    });
    std::size_t seen = 0;
    for (int i = 0; i < 2000; ++i) {
        corvane::log::Capture capture;
        seen += capture.events().size();
    }
    stop = true;
    raiser.join();
    EXPECT_FALSE(corvane::log::has_sink());
    corvane::log::Capture last;
    corvane::log::warn("corvane_desktop", "after");
    EXPECT_EQ(last.events().size(), 1u);
    (void)seen;
}

}  // namespace
