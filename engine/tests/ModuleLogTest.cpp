/*
 * Checks which calls of a module's log get through and what text they leave. QuietModule supplies
 * the header, the level switch and the text conversion, and inherits the logging calls from
 * ModuleLog. CaptureLog has to exist before the first call so that the messages can be read back
 * by level.
 */
#include "engine/log/ModuleLog.h"
#include "engine/serial/ValueText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace engine;
using ::testing::ElementsAre;

namespace {

// A module whose library switched on only the warning and exception levels.
struct QuietModule : ModuleLog<QuietModule> {
    static constexpr std::string_view HEADER = "<color=#123456>[Quiet] </color>";
    static bool LevelEnabled(LogLevel level) { return level == LogLevel::Warning || level == LogLevel::Exception; }
    template <class T>
    static std::string ToText(const T& value) {
        return ValueText(value);
    }
};

TEST(ModuleLogTest, OnlyTheModulesSwitchedOnLevelsWriteAndEachMessageCarriesItsHeader) {
    CaptureLog cap;
    QuietModule::Log("dropped");
    QuietModule::LogFormat("{0} dropped", 1);
    QuietModule::LogError(false);
    QuietModule::LogWarning(2.5f);
    // Arguments fill the numbered places, and doubled braces come out as single ones, giving "3 of
    // 4 {kept}".
    QuietModule::LogWarningFormat("{0} of {1} {{kept}}", 3, std::string("4"));
    QuietModule::LogException(std::runtime_error("bare"));
    QuietModule::LogException(std::exception_ptr{});  // nothing to log

    EXPECT_TRUE(cap.Messages(LogLevel::Info).empty());
    EXPECT_TRUE(cap.Messages(LogLevel::Error).empty());
    const std::string h(QuietModule::HEADER);
    EXPECT_THAT(cap.Messages(LogLevel::Warning), ElementsAre(h + "2.5", h + "3 of 4 {kept}"));
    ASSERT_EQ(cap.Messages(LogLevel::Exception).size(), 1u);
    // Exceptions differ from warnings: the text is passed on without the module's header. The null
    // exception pointer above adds no entry, so the count stays at one.
    EXPECT_THAT(cap.Messages(LogLevel::Exception)[0], ::testing::HasSubstr("bare"));
    EXPECT_THAT(cap.Messages(LogLevel::Exception)[0], ::testing::Not(::testing::HasSubstr("[Quiet]")));
}

}  // namespace
