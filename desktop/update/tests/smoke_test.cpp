/*
 * Checks that the built-in updater key is 152 characters long.
 */
#include <corvane/update/build_keys.hpp>
#include <corvane/update/update.hpp>
#include <gtest/gtest.h>
TEST(Smoke, Builds) { EXPECT_EQ(corvane::update::build_keys::updater_pubkey.size(), 152u); }
