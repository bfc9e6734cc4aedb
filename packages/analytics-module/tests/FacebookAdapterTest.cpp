/*
 * Checks which calls the enabled Facebook adapter makes on its client, in what order and with
 * which options, and that the disabled adapter does nothing but log. The fake client writes each
 * call as a line of text into one list, so a single comparison covers order, arguments and the
 * absence of further calls. The app id set in the settings has to come out again in Init.
 */
#include "packages/analytics-module/Runtime/Core/Adapters/FacebookAdapterDisabled.h"
#include "packages/analytics-module/Runtime/Core/Adapters/FacebookAdapterEnabled.h"

#include "AnalyticsTestSupport.h"
#include "packages/analytics-module/Runtime/Core/AnalyticsModuleSettings.h"

#include <gtest/gtest.h>

namespace {

using analyticstest::Bodies;
using engine::LogLevel;
using TModules::Analytics::AnalyticsModuleSettings;
using TModules::Analytics::FacebookAdapterDisabled;
using TModules::Analytics::FacebookAdapterEnabled;

struct FakeFacebookClient : sdk::facebook::IFacebookClient {
    std::vector<std::string> calls;
    std::optional<sdk::facebook::InitOptions> init;
    void SetAutoLogAppEventsEnabled(bool on) override { calls.push_back(std::string("AutoLog ") + (on ? "on" : "off")); }
    void SetAdvertiserIDCollectionEnabled(bool on) override {
        calls.push_back(std::string("AdvertiserID ") + (on ? "on" : "off"));
    }
    void Init(const sdk::facebook::InitOptions& o) override {
        // Kept as a copy, because the caller's options may be gone once Init returns.
        init = o;
        calls.push_back("Init " + o.appId);
    }
};

TEST(FacebookAdapter, TheAdvertiserIdFlagComesFirstThenAutomaticEventsAndInit) {
    AnalyticsModuleSettings settings;
    settings.facebookAppId = "fb-123";
    FakeFacebookClient client;
    // The adapter gets the client's address, so the client is declared first and outlives it.
    FacebookAdapterEnabled adapter(settings, &client);
    engine::CaptureLog log;
    adapter.SetCollectAdvertiserID(false);
    adapter.Initialize();
    EXPECT_EQ(client.calls, (std::vector<std::string>{"AdvertiserID off", "AutoLog on", "Init fb-123"}));
    EXPECT_EQ(Bodies(log, LogLevel::Info), std::vector<std::string>{"Initialize Facebook"});
    const sdk::facebook::InitOptions& o = *client.init;
    EXPECT_FALSE(o.clientToken);
    EXPECT_TRUE(o.cookie && o.logging && o.status && o.frictionlessRequests);
    EXPECT_FALSE(o.xfbml);
    EXPECT_FALSE(o.authResponse);
    EXPECT_EQ(o.javascriptSDKLocale, "en_US");
    EXPECT_FALSE(o.onInitComplete || o.onHideUnity);
}

TEST(FacebookAdapter, TheDisabledAdapterOnlyLogsItsInitialization) {
    FacebookAdapterDisabled adapter;
    engine::CaptureLog log;
    adapter.SetCollectAdvertiserID(true);
    adapter.Initialize();
    EXPECT_EQ(Bodies(log, LogLevel::Info), std::vector<std::string>{"Skipping Facebook Initialization"});
    // Counts entries of every level, so SetCollectAdvertiserID has to stay silent as well.
    EXPECT_EQ(log.Entries().size(), 1u);
}

}  // namespace
