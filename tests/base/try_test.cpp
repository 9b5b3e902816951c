#include "base/try.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

int evaluations = 0;

std::expected<int, std::string> number(bool ok) {
    ++evaluations;
    if (ok) return 3;
    return std::unexpected(std::string("no number"));
}

std::expected<void, std::string> step(bool ok) {
    if (ok) return {};
    return std::unexpected(std::string("step failed"));
}

std::expected<std::unique_ptr<int>, std::string> owned() { return std::make_unique<int>(5); }

std::expected<int, std::string> combine(bool first, bool second) {
    int value = TRY(number(first));
    TRY(step(second));
    auto pointer = TRY(owned());  // a move-only value comes out moved
    return value + *pointer;
}

}  // namespace

TEST(Try, GivesTheValueOrReturnsTheFirstError) {
    EXPECT_EQ(combine(true, true), 8);
    EXPECT_EQ(combine(false, true).error(), "no number");
    EXPECT_EQ(combine(true, false).error(), "step failed");
}

TEST(Try, EvaluatesItsExpressionOnce) {
    evaluations = 0;
    ASSERT_TRUE(combine(true, true).has_value());
    EXPECT_EQ(evaluations, 1);
}
