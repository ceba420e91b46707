/*
 * Checks the path from a session failure to what a page may see of it. command_error_code turns a
 * SessionError into a short code and logs one warning, and error_reply wraps a code as a failed
 * answer. Two of the cases carry telling details, an address and a service name, so that the log
 * can be searched for them afterwards.
 */
#include "corvane/log.hpp"
#include "error_record.hpp"

#include <gtest/gtest.h>

namespace corvane::shell {
namespace {

using session::SessionError;
using K = SessionError::Kind;

TEST(ErrorRecord, ReplyHoldsOnlyTheCode) {
    platform::Answer a = error_reply("not_found");
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.value.dump(), R"({"code":"not_found"})");
}

TEST(ErrorRecord, EverySessionErrorMapsToItsCodeAndWarns) {
    const std::vector<std::pair<SessionError, std::string>> cases = {
        {K::InvalidServer, "invalid_server"},
        {K::NoRandomness, "internal"},
        {SessionError::loopback(std::make_error_code(std::errc::address_in_use)), "internal"},
        {K::Browser, "browser"},
        {K::Denied, "denied"},
        {K::TimedOut, "timed_out"},
        {K::Grant, "invalid_grant"},
        {SessionError::network({session::HttpError::Kind::Connect, 7, "could not connect to 10.0.0.1"}), "network"},
        {K::Protocol, "internal"},
        {SessionError::key_store({"Service", "org.freedesktop.secrets was not provided"}), "key_store"},
        {K::Forbidden, "forbidden"},
        {K::BadRequest, "bad_request"},
    };
    for (const auto& [error, code] : cases) {
        // Made anew for each case and before the call that logs, so that the count of one below
        // belongs to this error alone.
        log::Capture capture;
        std::string message(error.message());
        EXPECT_EQ(command_error_code(error), code);
        auto events = capture.events();
        // Fatal on purpose: events[0] is read next, which is out of range when nothing was logged.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].level, log::Level::Warn);
        EXPECT_EQ(events[0].target, "corvane_desktop::commands");
        EXPECT_EQ(events[0].message, "command failed");
        EXPECT_EQ(events[0].field("code"), code);
        // Only the fixed message: the carried error's details go nowhere.
        EXPECT_EQ(events[0].field("error"), message);
        for (const auto& field : events[0].fields) {
            EXPECT_EQ(field.value.find("10.0.0.1"), std::string::npos);
            EXPECT_EQ(field.value.find("org.freedesktop"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace corvane::shell
