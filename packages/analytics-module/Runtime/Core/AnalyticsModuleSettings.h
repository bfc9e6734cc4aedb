#pragma once
// The analytics module's settings: which outside services run on each platform, their keys and
// options, the session pause limit, the install-parameter wait and the game's trackers. An asset
// ("Resources/Analytics/Settings.json") loaded once at start-up.
#include "engine/resources/Asset.h"
#include "engine/resources/AssetRef.h"
#include "packages/analytics-module/Runtime/Core/AdjustEnvironment.h"
#include "packages/analytics-module/Runtime/Core/AdjustLogLevel.h"
#include "packages/analytics-module/Runtime/Core/EventTrackers/AScriptableTracker.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Resources;
}

namespace TModules::Analytics {

class AnalyticsModuleSettings : public engine::Asset {
public:
    /// Resource path the asset is loaded from at run time.
    static constexpr std::string_view SETTINGS_RESOURCE_PATH = "Analytics/Settings";
    /// Project folder the authoring tools keep the asset in (named Settings).
    static constexpr std::string_view SETTINGS_FOLDER_PATH = "Assets/Resources/Analytics/";
    static constexpr float kDefaultMaxSessionPauseTime = 300.f;

    AnalyticsModuleSettings() { m_errors.reserve(3); }

    /// Seconds: the longest pause after which the session still continues.
    float maxSessionPauseTime = kDefaultMaxSessionPauseTime;
    bool enableAmplitudeAndroid = true;
    bool enableAmplitudeIos = true;
    std::string amplitudeApiKey;
    bool enableAmplitudeLogs = false;
    bool trackCarrier = false;
    bool trackAdvertisingId = true;
    bool trackCity = true;
    bool trackIPAddress = true;
    bool trackIDFV = true;
    bool trackIDFA = true;
    bool trackCountry = true;
    bool enableFacebookAndroid = true;
    bool enableFacebookIos = true;
    std::string facebookAppId;
    bool enableFirebaseAndroid = false;
    bool enableFirebaseIOS = false;
    bool enableAdjustAndroid = true;
    bool enableAdjustIos = true;
    std::optional<std::string> adjustIosAppToken;
    std::optional<std::string> adjustAndroidAppToken;
    AdjustEnvironment adjustEnvironment = AdjustEnvironment::Sandbox;
    AdjustLogLevel adjustLogLevel = AdjustLogLevel::Verbose;
    /// Path of a file used by the iOS build tooling only; empty for none. Nothing at run time reads it.
    std::string adjustSigSdkFile;
    /// Seconds the attribution client waits for the first attribution before events are released.
    float maxWaitForInstallParameters = 10.f;
    /// Seconds the attribution client holds an attribution back before passing it on.
    float simulateDelayForInstallParameters = 0.f;
    /// Seconds start-up waits for the advertising identifier before it goes on without one.
    float maxWaitForAdvertisingIdentifier = 5.f;
    /// The game's trackers in authored order; one of them must be an AnalyticsModuleTracker.
    std::vector<engine::AssetRef<AScriptableTracker<>>> trackers;

    // The flags of the platform this build is for.
    bool isAmplitudeEnabled() const;
    bool isFacebookEnabled() const;
    bool isFirebaseEnabled() const;
    bool isAdjustEnabled() const;
    const std::optional<std::string>& adjustAppToken() const;

    /// The asset at "Analytics/Settings", owned by `resources`; nullptr (logged by the database)
    /// when the game ships none or it does not read.
    static AnalyticsModuleSettings* Load(engine::Resources& resources);
    /// Registers the module's asset types: AnalyticsModuleSettings, AnalyticsModuleTracker and
    /// NoUserDataScriptableTracker. Call once per database.
    static void RegisterAssetTypes(engine::Resources& resources);

    /// Checks the built platform's keys for the enabled services. `errors` is set to this record's
    /// own list, refilled on every call (copy it to keep it). True when the list is empty.
    bool IsValid(const std::vector<std::string>*& errors);

    template <class V>
    void Fields(V& v) {
        v("maxSessionPauseTime", maxSessionPauseTime);
        v("enableAmplitudeAndroid", enableAmplitudeAndroid);
        v("enableAmplitudeIos", enableAmplitudeIos);
        v("amplitudeApiKey", amplitudeApiKey);
        v("enableAmplitudeLogs", enableAmplitudeLogs);
        v("trackCarrier", trackCarrier);
        v("trackAdvertisingId", trackAdvertisingId);
        v("trackCity", trackCity);
        v("trackIPAddress", trackIPAddress);
        v("trackIDFV", trackIDFV);
        v("trackIDFA", trackIDFA);
        v("trackCountry", trackCountry);
        v("enableFacebookAndroid", enableFacebookAndroid);
        v("enableFacebookIos", enableFacebookIos);
        v("facebookAppId", facebookAppId);
        v("enableFirebaseAndroid", enableFirebaseAndroid);
        v("enableFirebaseIOS", enableFirebaseIOS);
        v("enableAdjustAndroid", enableAdjustAndroid);
        v("enableAdjustIos", enableAdjustIos);
        v("adjustIosAppToken", adjustIosAppToken);
        v("adjustAndroidAppToken", adjustAndroidAppToken);
        v("adjustEnvironment", adjustEnvironment);
        v("adjustLogLevel", adjustLogLevel);
        v("adjustSigSdkFile", adjustSigSdkFile);
        v("maxWaitForInstallParameters", maxWaitForInstallParameters);
        v("simulateDelayForInstallParameters", simulateDelayForInstallParameters);
        v("maxWaitForAdvertisingIdentifier", maxWaitForAdvertisingIdentifier);
        v("trackers", trackers);
    }

private:
    std::vector<std::string> m_errors;
};

}  // namespace TModules::Analytics
