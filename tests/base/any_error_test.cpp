#include "base/any_error.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct DiskFull {
    [[nodiscard]] std::string user_text() const { return "the disk is full"; }
};

enum class Step { Read, Write };

struct StepFailed {
    StepFailed(Step failed) : step(failed) {}  // NOLINT
    Step step;
    [[nodiscard]] std::string user_text() const {
        return step == Step::Read ? "could not read" : "could not write";
    }
};

using Failure = base::AnyError<DiskFull, StepFailed>;

TEST(AnyError, AnswersTheTextOfTheErrorItHolds) {
    EXPECT_EQ(Failure(DiskFull{}).user_text(), "the disk is full");
    // A value one alternative converts from picks that alternative.
    const Failure write = Step::Write;
    EXPECT_EQ(write.user_text(), "could not write");
    ASSERT_NE(write.get<StepFailed>(), nullptr);
    EXPECT_EQ(write.get<StepFailed>()->step, Step::Write);
    EXPECT_EQ(write.get<DiskFull>(), nullptr);
}

}  // namespace
