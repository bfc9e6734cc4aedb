/*
 * Sends messages through the consent log macros and compares the captured text at each level. The
 * tests cover the header, placeholder filling and how often arguments are evaluated. A test skips
 * itself when the build lacks a level it needs.
 */
#include "packages/user-consent-debug/UserConsentDebug.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using engine::LogLevel;
using TModules::UserConsent::UserConsentDebug;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// A std::string rather than the string_view constant, so the expectations can join it to a message
// with +.
const std::string kHeader(UserConsentDebug::HEADER);

TEST(UserConsentDebug, EveryLevelPutsTheHeaderBeforeTheMessageAndTheExceptionGoesBare) {
#if !defined(USER_CONSENT_LOG) || !defined(USER_CONSENT_WARNING) || !defined(USER_CONSENT_ERROR) || \
    !defined(USER_CONSENT_EXCEPTION)
    // Returns from the test at run time only; the code below still has to compile, which it does
    // because switched-off macros keep their calls type-checked.
    GTEST_SKIP() << "this build switches off a level of the consent log";
#endif
    engine::CaptureLog cap;
    USER_CONSENT_DEBUG_LOG("Legal Terms shown");
    USER_CONSENT_DEBUG_LOG_WARNING(7);
    USER_CONSENT_DEBUG_LOG_ERROR(false);
    USER_CONSENT_DEBUG_LOG_EXCEPTION(std::runtime_error("no canvas"));

    EXPECT_EQ(kHeader, "<color=#DB8C83>[User Consent] </color>");
    EXPECT_THAT(cap.Messages(LogLevel::Info), ElementsAre(kHeader + "Legal Terms shown"));
    EXPECT_THAT(cap.Messages(LogLevel::Warning), ElementsAre(kHeader + "7"));
    EXPECT_THAT(cap.Messages(LogLevel::Error), ElementsAre(kHeader + "False"));
    ASSERT_EQ(cap.Messages(LogLevel::Exception).size(), 1u);
    // Searched rather than compared whole, so the test does not fix what else the log writes
    // around the exception's text.
    EXPECT_THAT(cap.Messages(LogLevel::Exception)[0], HasSubstr("no canvas"));
    EXPECT_THAT(cap.Messages(LogLevel::Exception)[0], Not(HasSubstr("[User Consent]")));
}

TEST(UserConsentDebug, FormatCallsPutTheHeaderFirstAndFillThePlaceholders) {
#if !defined(USER_CONSENT_LOG) || !defined(USER_CONSENT_WARNING) || !defined(USER_CONSENT_ERROR)
    GTEST_SKIP() << "this build switches off a level of the consent log";
#endif
    engine::CaptureLog cap;
    USER_CONSENT_DEBUG_LOG_FORMAT("{0} button pressed: {1}", "Personalized Ads", "DENY");
    // The leading null object selects the overload that takes a context object before the format.
    // With a as 0 and b as 1, "{1}{0}" gives "ba", and the doubled braces come out as single ones.
    USER_CONSENT_DEBUG_LOG_WARNING_FORMAT(static_cast<const engine::Object*>(nullptr), "{1}{0} {{x}}", "a", "b");
    // Only argument 0 exists, so placeholder {1} has nothing to fill it and stays in the message
    // as written.
    USER_CONSENT_DEBUG_LOG_ERROR_FORMAT("missing {1}", "only");
    EXPECT_THAT(cap.Messages(LogLevel::Info), ElementsAre(kHeader + "Personalized Ads button pressed: DENY"));
    EXPECT_THAT(cap.Messages(LogLevel::Warning), ElementsAre(kHeader + "ba {x}"));
    EXPECT_THAT(cap.Messages(LogLevel::Error), ElementsAre(kHeader + "missing {1}"));
}

TEST(UserConsentDebug, ASwitchedOnLevelEvaluatesItsArgumentsOnce) {
#if !defined(USER_CONSENT_LOG)
    GTEST_SKIP() << "this build switches off the info level";
#endif
    engine::CaptureLog cap;
    int computed = 0;
    auto expensive = [&] {
        ++computed;
        return std::string("built");
    };
    USER_CONSENT_DEBUG_LOG(expensive());
    USER_CONSENT_DEBUG_LOG_FORMAT("{0}", expensive());
    // One evaluation for each of the two calls; a macro that expanded its argument twice would
    // give more.
    EXPECT_EQ(computed, 2);
    EXPECT_EQ(cap.Messages(LogLevel::Info).size(), 2u);
}

}  // namespace
