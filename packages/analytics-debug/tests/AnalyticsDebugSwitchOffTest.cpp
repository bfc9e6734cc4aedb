// Compiled as a build without the info switch would compile every call site of the module.
#undef ANALYTICS_LOG
#include "packages/analytics-debug/AnalyticsDebug.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using engine::LogLevel;

TEST(AnalyticsDebugSwitchedOff, InfoCallsLogNothingAndComputeNothing) {
    engine::CaptureLog cap;
    int computed = 0;
    auto expensive = [&] {
        ++computed;
        return std::string("built");
    };
    ANALYTICS_DEBUG_LOG(expensive());
    ANALYTICS_DEBUG_LOG(expensive(), nullptr);
    ANALYTICS_DEBUG_LOG_FORMAT("{0}", expensive());
    EXPECT_EQ(computed, 0);
    EXPECT_TRUE(cap.Messages(LogLevel::Info).empty());

#if defined(ANALYTICS_WARNING)
    // The other levels of the same file are untouched, so the counter above could have moved.
    ANALYTICS_DEBUG_LOG_WARNING(expensive());
    EXPECT_EQ(computed, 1);
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "built"));
#endif
}

}  // namespace
