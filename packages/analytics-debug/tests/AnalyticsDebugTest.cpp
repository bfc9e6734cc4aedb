/*
 * Checks the text the analytics log produces: the header, the conversion of values, the filling of
 * placeholders, and that arguments are evaluated once. Tests that log go through the macros and
 * read the messages back from a CaptureLog, and they skip themselves in builds without a level
 * they need. The tests of Format and ToText call the functions directly and run in every build.
 */
#include "packages/analytics-debug/AnalyticsDebug.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using engine::LogLevel;
using TModules::Analytics::AnalyticsDebug;
using ::testing::ElementsAre;

// A std::string copy of the string_view, so that expected texts can be built with +.
const std::string kHeader(AnalyticsDebug::HEADER);

TEST(AnalyticsDebug, EveryLevelPutsTheHeaderBeforeTheMessageAndTheExceptionGoesBare) {
#if !defined(ANALYTICS_LOG) || !defined(ANALYTICS_WARNING) || !defined(ANALYTICS_ERROR) || !defined(ANALYTICS_EXCEPTION)
    // The skip returns from the test; without it a switched-off macro would log nothing and the
    // checks below would fail.
    GTEST_SKIP() << "this build switches off a level of the analytics log";
#endif
    engine::CaptureLog cap;
    ANALYTICS_DEBUG_LOG("started");
    ANALYTICS_DEBUG_LOG_WARNING(42);
    ANALYTICS_DEBUG_LOG_ERROR(true);
    // A null string counts as an absent value and becomes empty text, so the second info message
    // is the header alone.
    ANALYTICS_DEBUG_LOG(static_cast<const char*>(nullptr));
    ANALYTICS_DEBUG_LOG_EXCEPTION(std::runtime_error("disk full"));

    EXPECT_THAT(cap.Messages(LogLevel::Info), ElementsAre(kHeader + "started", kHeader));
    EXPECT_THAT(cap.Messages(LogLevel::Warning), ElementsAre(kHeader + "42"));
    EXPECT_THAT(cap.Messages(LogLevel::Error), ElementsAre(kHeader + "True"));
    // Stops the test here if there is no message, because the next checks index element 0.
    ASSERT_EQ(cap.Messages(LogLevel::Exception).size(), 1u);
    EXPECT_THAT(cap.Messages(LogLevel::Exception)[0], ::testing::HasSubstr("disk full"));
    EXPECT_THAT(cap.Messages(LogLevel::Exception)[0], ::testing::Not(::testing::HasSubstr("[Analytics Module]")));
}

TEST(AnalyticsDebug, AFormatCallReplacesItsPlaceholderAfterTheHeader) {
#if !defined(ANALYTICS_LOG) || !defined(ANALYTICS_ERROR)
    GTEST_SKIP() << "this build switches off a level of the analytics log";
#endif
    engine::CaptureLog cap;
    ANALYTICS_DEBUG_LOG_FORMAT("Pending events? {0}", 3);
    // The leading null object is not counted as a format argument: {0} is "OnApplicationQuit" and
    // {2} is false, printed as "False".
    ANALYTICS_DEBUG_LOG_ERROR_FORMAT(static_cast<const engine::Object*>(nullptr), "{0} :: {1} = {2}",
                                     "OnApplicationQuit", "hasOpenSession", false);
    EXPECT_THAT(cap.Messages(LogLevel::Info), ElementsAre(kHeader + "Pending events? 3"));
    EXPECT_THAT(cap.Messages(LogLevel::Error), ElementsAre(kHeader + "OnApplicationQuit :: hasOpenSession = False"));
}

TEST(AnalyticsDebug, FormatHandlesRepeatsEscapesAndPlaceholdersWithoutArguments) {
    struct Case {
        const char* format;
        std::vector<std::string> args;
        const char* expected;
    };
    // Doubled braces give single ones, and whatever cannot be filled stays as written: {1} with
    // one argument, {x}, and a lone brace. The 20-digit index is too large for a 64-bit integer
    // and must also stay as text, not fail or wrap round to a valid index.
    const Case cases[] = {
        {"{0} and {0}", {"a"}, "a and a"},
        {"{1}{0}", {"x", "y"}, "yx"},
        {"{{literal}} {0}", {"v"}, "{literal} v"},
        {"missing {1}", {"only"}, "missing {1}"},
        {"not an index {x} {", {}, "not an index {x} {"},
        {"{99999999999999999999}", {"a"}, "{99999999999999999999}"},
    };
    for (const Case& c : cases) EXPECT_EQ(AnalyticsDebug::Format(c.format, c.args), c.expected) << c.format;
}

TEST(AnalyticsDebug, ValuesTurnIntoTextTheWayTheModuleReportsThem) {
    // The float nearest to 0.1 is about 0.1000000015; the shortest text that reads back as the
    // same float is "0.1".
    EXPECT_EQ(AnalyticsDebug::ToText(0.1f), "0.1");
    EXPECT_EQ(AnalyticsDebug::ToText(-7LL), "-7");
    EXPECT_EQ(AnalyticsDebug::ToText(engine::Value(true)), "True");
    EXPECT_EQ(AnalyticsDebug::ToText(std::optional<int>{}), "");
    EXPECT_EQ(AnalyticsDebug::ToText(std::string("text")), "text");
}

TEST(AnalyticsDebug, ASwitchedOnLevelEvaluatesItsArgumentsOnce) {
#if !defined(ANALYTICS_LOG)
    GTEST_SKIP() << "this build switches off the info level";
#endif
    engine::CaptureLog cap;
    int computed = 0;
    auto expensive = [&] {
        ++computed;
        return std::string("built");
    };
    ANALYTICS_DEBUG_LOG(expensive());
    ANALYTICS_DEBUG_LOG_FORMAT("{0}", expensive());
    // Two calls with one evaluation each give 2; a macro that expanded its argument twice would
    // give more.
    EXPECT_EQ(computed, 2);
    EXPECT_EQ(cap.Messages(LogLevel::Info).size(), 2u);
}

}  // namespace
