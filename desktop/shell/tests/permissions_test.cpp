#include "platform/permissions.hpp"

#include <gtest/gtest.h>

namespace corvane::shell::platform {
namespace {

using K = PagePermission;
using A = PermissionAnswer;

// The first decision of a run, before anything was asked or answered.
TEST(PagePermissions, FirstDecisionByKindAndPage) {
    struct Case {
        K kind;
        bool app_page;
        A answer;
    };
    const Case cases[] = {
        // The application's own pages: notifications and the microphone
        // without a question, the camera (alone or with the microphone)
        // after asking, anything else never.
        {K::Notifications, true, A::Allow},
        {K::Microphone, true, A::Allow},
        {K::Camera, true, A::Ask},
        {K::CameraAndMicrophone, true, A::Ask},
        {K::Other, true, A::Deny},
        // Any other page: nothing, not even a question.
        {K::Notifications, false, A::Deny},
        {K::Microphone, false, A::Deny},
        {K::Camera, false, A::Deny},
        {K::CameraAndMicrophone, false, A::Deny},
        {K::Other, false, A::Deny},
    };
    for (const Case& c : cases) {
        PagePermissions permissions;
        SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.kind) << " app page " << c.app_page);
        EXPECT_EQ(permissions.decide(c.kind, c.app_page), c.answer);
    }
    for (K kind : {K::Camera, K::CameraAndMicrophone}) EXPECT_FALSE(permission_question(kind).empty());
    EXPECT_TRUE(permission_question(K::Other).empty());
}

TEST(PagePermissions, TheMicrophoneStaysTheApplicationsOnly) {
    PagePermissions permissions;
    // Whatever was answered before, another page never gets the microphone.
    permissions.remember(K::Microphone, true);
    permissions.remember(K::CameraAndMicrophone, true);
    EXPECT_EQ(permissions.decide(K::Microphone, false), A::Deny);
    EXPECT_EQ(permissions.decide(K::Microphone, true), A::Allow);
}

TEST(PagePermissions, AnswersAreKeptForTheRunByKind) {
    PagePermissions permissions;
    permissions.remember(K::Camera, true);
    EXPECT_EQ(permissions.decide(K::Camera, true), A::Allow);
    // Another page gets nothing, whatever was allowed.
    EXPECT_EQ(permissions.decide(K::Camera, false), A::Deny);
    permissions.remember(K::Other, true);
    EXPECT_EQ(permissions.decide(K::Other, true), A::Deny);

    PagePermissions refused;
    refused.remember(K::Camera, false);
    EXPECT_EQ(refused.decide(K::Camera, true), A::Deny);
    // A refused camera refuses the pair without asking.
    EXPECT_EQ(refused.decide(K::CameraAndMicrophone, true), A::Deny);
}

TEST(PagePermissions, ThePairAndTheTwoDevicesFollowEachOther) {
    PagePermissions pair;
    pair.remember(K::CameraAndMicrophone, true);
    EXPECT_EQ(pair.decide(K::Camera, true), A::Allow);
    EXPECT_EQ(pair.decide(K::Microphone, true), A::Allow);

    PagePermissions single;
    single.remember(K::Microphone, true);
    EXPECT_EQ(single.decide(K::CameraAndMicrophone, true), A::Ask);
    single.remember(K::Camera, true);
    EXPECT_EQ(single.decide(K::CameraAndMicrophone, true), A::Allow);
}

}  // namespace
}  // namespace corvane::shell::platform
