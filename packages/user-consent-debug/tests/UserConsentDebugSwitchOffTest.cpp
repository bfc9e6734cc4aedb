// Compiled as a build without the info and error switches would compile every call site of the
// module.
#undef USER_CONSENT_LOG
#undef USER_CONSENT_ERROR
#include "packages/user-consent-debug/UserConsentDebug.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using engine::LogLevel;

TEST(UserConsentDebugSwitchedOff, SwitchedOffCallsLogNothingAndComputeNothing) {
    engine::CaptureLog cap;
    int computed = 0;
    auto expensive = [&] {
        ++computed;
        return std::string("built");
    };
    USER_CONSENT_DEBUG_LOG(expensive());
    USER_CONSENT_DEBUG_LOG_FORMAT("{0}", expensive());
    USER_CONSENT_DEBUG_LOG_ERROR(expensive(), nullptr);
    USER_CONSENT_DEBUG_LOG_ERROR_FORMAT("{0}", expensive());
    EXPECT_EQ(computed, 0);
    EXPECT_TRUE(cap.Messages(LogLevel::Info).empty());
    EXPECT_TRUE(cap.Messages(LogLevel::Error).empty());

#if defined(USER_CONSENT_WARNING)
    // The other levels of the same file are untouched, so the counter above could have moved.
    USER_CONSENT_DEBUG_LOG_WARNING(expensive());
    EXPECT_EQ(computed, 1);
    EXPECT_TRUE(cap.Contains(LogLevel::Warning, "built"));
#endif
}

}  // namespace
