#include "platform/permissions.hpp"

#include <gtest/gtest.h>

namespace corvane::shell::platform {
namespace {

using K = PagePermission;
using A = PermissionAnswer;

TEST(PagePermissions, OnlyTheApplicationsPagesAreAskedAndOnlyForDevices) {
    PagePermissions permissions;
    for (K kind : {K::Microphone, K::Camera, K::CameraAndMicrophone}) {
        SCOPED_TRACE(static_cast<int>(kind));
        EXPECT_EQ(permissions.decide(kind, true), A::Ask);
        EXPECT_EQ(permissions.decide(kind, false), A::Deny);
        EXPECT_FALSE(permission_question(kind).empty());
    }
    EXPECT_EQ(permissions.decide(K::Notifications, true), A::Allow);
    EXPECT_EQ(permissions.decide(K::Notifications, false), A::Deny);
    EXPECT_EQ(permissions.decide(K::Other, true), A::Deny);
    EXPECT_TRUE(permission_question(K::Other).empty());
}

TEST(PagePermissions, AnswersAreKeptForTheRunByKind) {
    PagePermissions permissions;
    permissions.remember(K::Camera, true);
    permissions.remember(K::Microphone, false);
    EXPECT_EQ(permissions.decide(K::Camera, true), A::Allow);
    EXPECT_EQ(permissions.decide(K::Microphone, true), A::Deny);
    // A refused microphone refuses the pair without asking.
    EXPECT_EQ(permissions.decide(K::CameraAndMicrophone, true), A::Deny);
    // Another page gets nothing, whatever was allowed.
    EXPECT_EQ(permissions.decide(K::Camera, false), A::Deny);
    permissions.remember(K::Other, true);
    EXPECT_EQ(permissions.decide(K::Other, true), A::Deny);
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
