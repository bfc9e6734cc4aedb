/*
 * Checks how the analytics settings validate themselves and how they are loaded from an asset.
 * Small accessors pick the fields of the platform being built, so one table of cases works for
 * Android and iOS. The validation tests edit a new record and compare its messages in order, while
 * the loading tests register the asset types with a Resources object before they ask it for the
 * settings. One loading test reads the game's real assets, the other writes its own file to a
 * temporary folder.
 */
#include "packages/analytics-module/Runtime/Core/AnalyticsModuleSettings.h"

#include "engine/platform/ApplicationInfo.h"
#include "engine/resources/Resources.h"
#include "packages/analytics-module/Runtime/Core/EventTrackers/AnalyticsModuleTracker.h"
#include "packages/user-consent-module/Runtime/Scripts/UserConsentSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using TModules::Analytics::AdjustEnvironment;
using TModules::Analytics::AdjustLogLevel;
using TModules::Analytics::AnalyticsModuleSettings;
using TModules::Analytics::AnalyticsModuleTracker;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

bool IsIos() { return engine::Application::Platform() == engine::RuntimePlatform::IPhonePlayer; }

// The fields of the platform this build is for, so one table serves both flavours.
bool& Amplitude(AnalyticsModuleSettings& s) { return IsIos() ? s.enableAmplitudeIos : s.enableAmplitudeAndroid; }
bool& Facebook(AnalyticsModuleSettings& s) { return IsIos() ? s.enableFacebookIos : s.enableFacebookAndroid; }
bool& Adjust(AnalyticsModuleSettings& s) { return IsIos() ? s.enableAdjustIos : s.enableAdjustAndroid; }
// Returned by reference, so a case can assign through it to the field that validation reads on
// this platform.
std::optional<std::string>& Token(AnalyticsModuleSettings& s) {
    return IsIos() ? s.adjustIosAppToken : s.adjustAndroidAppToken;
}
// The token validation must ignore on this platform. Setting only this one still has to give the
// token error.
std::optional<std::string>& OtherToken(AnalyticsModuleSettings& s) {
    return IsIos() ? s.adjustAndroidAppToken : s.adjustIosAppToken;
}

// Copies the messages out of the record. If IsValid leaves the pointer null, a marker text is
// returned, so a missing list cannot be taken for an empty one.
std::vector<std::string> Validate(AnalyticsModuleSettings& s, bool* valid = nullptr) {
    const std::vector<std::string>* errors = nullptr;
    const bool ok = s.IsValid(errors);
    if (valid) *valid = ok;
    return errors ? *errors : std::vector<std::string>{"(no list handed out)"};
}

// Messages come in the order Amplitude, Facebook, Adjust, and all three appear at once: validation
// goes on after the first failure.
TEST(AnalyticsModuleSettings, ANewRecordFailsOnAndroidWithThreeMessagesInOrder) {
    if (IsIos()) GTEST_SKIP() << "the android flavour's defaults";
    AnalyticsModuleSettings s;
    bool valid = true;
    EXPECT_THAT(Validate(s, &valid),
                ElementsAre("Invalid Amplitude key", "Invalid Facebook App Id", "Adjust app token cannot be empty"));
    EXPECT_FALSE(valid);
}

// Each case starts from a new record in which the three services are enabled, so switching one off
// must remove its message and leave the others in place. Keys made only of spaces, tabs or line
// breaks count as missing.
TEST(AnalyticsModuleSettings, ValidationReportsTheEnabledServicesOfTheBuiltPlatformOnly) {
    struct Case {
        const char* what;
        std::function<void(AnalyticsModuleSettings&)> edit;
        std::vector<std::string> messages;
    };
    // The good starting point: cases call it first and then spoil one field, so just that field's
    // message can appear.
    auto keysSet = [](AnalyticsModuleSettings& s) {
        s.amplitudeApiKey = "amp-key";
        s.facebookAppId = "1234";
        Token(s) = "token";
    };
    const Case cases[] = {
        {"all keys set", keysSet, {}},
        {"blank key", [&](auto& s) { keysSet(s); s.amplitudeApiKey = " \t "; }, {"Invalid Amplitude key"}},
        {"blank app id", [&](auto& s) { keysSet(s); s.facebookAppId = "\n"; }, {"Invalid Facebook App Id"}},
        {"blank token", [&](auto& s) { keysSet(s); Token(s) = "   "; }, {"Adjust app token cannot be empty"}},
        {"empty token", [&](auto& s) { keysSet(s); Token(s) = ""; }, {"Adjust app token cannot be empty"}},
        {"only the other platform's token",
         [](auto& s) {
             s.amplitudeApiKey = "amp-key";
             s.facebookAppId = "1234";
             OtherToken(s) = "token";
         },
         {"Adjust app token cannot be empty"}},
        {"amplitude off", [](auto& s) { Amplitude(s) = false; },
         {"Invalid Facebook App Id", "Adjust app token cannot be empty"}},
        {"facebook off", [](auto& s) { Facebook(s) = false; },
         {"Invalid Amplitude key", "Adjust app token cannot be empty"}},
        {"adjust off", [](auto& s) { Adjust(s) = false; }, {"Invalid Amplitude key", "Invalid Facebook App Id"}},
        {"all off",
         [](auto& s) {
             Amplitude(s) = false;
             Facebook(s) = false;
             Adjust(s) = false;
         },
         {}},
    };
    for (const Case& c : cases) {
        AnalyticsModuleSettings s;
        c.edit(s);
        bool valid = false;
        EXPECT_EQ(Validate(s, &valid), c.messages) << c.what;
        // The returned flag and the list must agree: valid exactly when there are no messages.
        EXPECT_EQ(valid, c.messages.empty()) << c.what;
    }
}

// Both calls hand out the same address, so the first pointer also sees the list emptied by the
// second call. A caller who wants to keep the messages has to copy them before validating again.
TEST(AnalyticsModuleSettings, TheErrorListIsTheRecordsOwnAndRefilledOnEveryCall) {
    AnalyticsModuleSettings s;
    const std::vector<std::string>* first = nullptr;
    s.IsValid(first);
    s.amplitudeApiKey = "k";
    s.facebookAppId = "f";
    Token(s) = "t";
    const std::vector<std::string>* second = nullptr;
    EXPECT_TRUE(s.IsValid(second));
    EXPECT_EQ(first, second);
    EXPECT_THAT(*second, IsEmpty());
}

TEST(AnalyticsModuleSettings, TheShippedSettingsLoadAndNameTheModulesTracker) {
    engine::Resources resources(std::filesystem::path(TRAYFUL_SOURCE_DIR) / "game" / "Assets");
    // The types have to be registered before Load, which builds the record from the type name
    // written in the asset.
    AnalyticsModuleSettings::RegisterAssetTypes(resources);
    TModules::UserConsent::UserConsentSettings::RegisterAssetTypes(resources);
    engine::CaptureLog cap;
    AnalyticsModuleSettings* s = AnalyticsModuleSettings::Load(resources);
    // The captured errors are printed on failure, since a null result alone does not tell why the
    // load failed.
    ASSERT_NE(s, nullptr) << "errors: " << ::testing::PrintToString(cap.Messages(engine::LogLevel::Error));
    EXPECT_EQ(s->path, "Resources/Analytics/Settings");

    bool valid = false;
    EXPECT_THAT(Validate(*s, &valid), IsEmpty());
    EXPECT_TRUE(valid);
    EXPECT_TRUE(s->isAmplitudeEnabled());
    EXPECT_TRUE(s->isAdjustEnabled());
    EXPECT_EQ(s->maxSessionPauseTime, 300.f);
    EXPECT_EQ(s->maxWaitForInstallParameters, 10.f);
    EXPECT_EQ(s->maxWaitForAdvertisingIdentifier, 5.f);

    // Exactly one of the listed trackers may be the module's own. The cast also accepts types
    // derived from it, and each reference except the skipped one must resolve.
    int moduleTrackers = 0;
    for (const auto& ref : s->trackers) {
        // The game's own tracker is a type of the game's: the game's tests check that it resolves.
        if (ref.Path() == "Data/Analytics/GameAnalyticsTracker") continue;
        ASSERT_NE(ref.Get(), nullptr) << ref.Path();
        if (dynamic_cast<AnalyticsModuleTracker*>(ref.Get())) ++moduleTrackers;
    }
    EXPECT_EQ(moduleTrackers, 1);
    EXPECT_TRUE(cap.Messages(engine::LogLevel::Error).empty());
}

TEST(AnalyticsModuleSettings, AnAuthoredAssetReadsItsEnumsByNameAndAMissingOneGivesNothing) {
    const auto root =
        std::filesystem::temp_directory_path() / ("trayful-analytics-settings-" + std::to_string(getpid()));
    // The folder exists but holds no settings file yet, so the first load must return null and log
    // an error.
    std::filesystem::create_directories(root / "Resources" / "Analytics");
    {
        engine::Resources empty(root);
        AnalyticsModuleSettings::RegisterAssetTypes(empty);
        engine::CaptureLog cap;
        EXPECT_EQ(AnalyticsModuleSettings::Load(empty), nullptr);
        EXPECT_FALSE(cap.Messages(engine::LogLevel::Error).empty());
    }
    {
        // The stream is a temporary, closed at the end of the statement, so the whole file is on
        // disk before the new Resources object reads it.
        std::ofstream(root / "Resources" / "Analytics" / "Settings.json")
            << R"({"type":"AnalyticsModuleSettings","fields":{"adjustEnvironment":"Production","adjustLogLevel":"Warn",)"
               R"("adjustAndroidAppToken":null,"maxSessionPauseTime":120.5}})";
        engine::Resources resources(root);
        AnalyticsModuleSettings::RegisterAssetTypes(resources);
        AnalyticsModuleSettings* s = AnalyticsModuleSettings::Load(resources);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->adjustEnvironment, AdjustEnvironment::Production);
        EXPECT_EQ(s->adjustLogLevel, AdjustLogLevel::Warn);
        // A null in the file must arrive as an absent token, not as an empty text.
        EXPECT_EQ(s->adjustAndroidAppToken, std::nullopt);
        EXPECT_EQ(s->maxSessionPauseTime, 120.5f);
        // The file does not mention trackers, and the field has to come out empty.
        EXPECT_TRUE(s->trackers.empty());
    }
    std::filesystem::remove_all(root);
}

}  // namespace
