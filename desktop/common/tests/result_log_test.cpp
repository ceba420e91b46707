#include "corvane/log.hpp"
#include "corvane/result.hpp"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
