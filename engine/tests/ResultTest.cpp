/*
 * Checks that a Result gives either a value or a reason, and that reading the value of a failure
 * aborts where assertions are on.
 */
#include "engine/log/Result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace engine;

namespace {

// Returns a move-only type on purpose, so the test would not compile if Result had to copy its
// value.
Result<std::unique_ptr<int>> Open(bool works) {
    if (!works) return Failure{"file 'x': cannot open"};
    return std::make_unique<int>(7);
}

TEST(ResultTest, AFailureCarriesItsReasonAndASuccessItsValue) {
    auto failed = Open(false);
    EXPECT_FALSE(failed);
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "file 'x': cannot open");

    auto opened = Open(true);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_TRUE(opened.error().empty());
    EXPECT_EQ(**opened, 7);
    std::unique_ptr<int> taken = std::move(opened).value();  // a move-only value moves out whole
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(*taken, 7);
}

TEST(ResultDeathTest, ReadingTheValueOfAFailureStopsADebugBuild) {
#ifdef NDEBUG
    GTEST_SKIP() << "assertions are compiled out of this build type (run the debug preset)";
#else
    // This style runs the test binary afresh for the child instead of continuing from a bare fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto failed = Open(false);
    EXPECT_DEATH(static_cast<void>(failed.value()), "check ok\\(\\) and report error\\(\\)");
#endif
}

}  // namespace
