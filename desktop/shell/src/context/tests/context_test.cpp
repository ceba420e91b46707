#include "context/context.hpp"

#include <gtest/gtest.h>

namespace corvane::shell {
namespace {

TEST(Context, Builds) {
    auto context = build_context();
    ASSERT_TRUE(context.ok());
}

}  // namespace
}  // namespace corvane::shell
