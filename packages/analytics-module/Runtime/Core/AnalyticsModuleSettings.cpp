/*
 * Picks the settings that apply to the running platform and checks that the services switched on
 * there have their keys. The enable getters and the token getter share one platform test, made
 * afresh on each call, so validation ignores a blank token for the other platform. Loading goes
 * through a resource database, which is given the concrete asset types separately.
 */
#include "packages/analytics-module/Runtime/Core/AnalyticsModuleSettings.h"

#include "engine/platform/ApplicationInfo.h"
#include "engine/resources/Resources.h"
#include "packages/analytics-module/Runtime/Core/EventTrackers/AnalyticsModuleTracker.h"
#include "packages/analytics-module/Runtime/Core/EventTrackers/NoUserDataScriptableTracker.h"

namespace TModules::Analytics {

namespace {

// Any platform other than iPhone, a desktop run included, falls through to the Android values.
bool IsIos() { return engine::Application::Platform() == engine::RuntimePlatform::IPhonePlayer; }

// An empty string counts as blank too, because the search finds no character and returns npos.
bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t\n\v\f\r") == std::string::npos; }

// The presence test must come first, since dereferencing an empty optional is undefined.
bool IsBlank(const std::optional<std::string>& text) { return !text || IsBlank(*text); }

}  // namespace

bool AnalyticsModuleSettings::isAmplitudeEnabled() const { return IsIos() ? enableAmplitudeIos : enableAmplitudeAndroid; }
bool AnalyticsModuleSettings::isFacebookEnabled() const { return IsIos() ? enableFacebookIos : enableFacebookAndroid; }
bool AnalyticsModuleSettings::isFirebaseEnabled() const { return IsIos() ? enableFirebaseIOS : enableFirebaseAndroid; }
bool AnalyticsModuleSettings::isAdjustEnabled() const { return IsIos() ? enableAdjustIos : enableAdjustAndroid; }

const std::optional<std::string>& AnalyticsModuleSettings::adjustAppToken() const {
    return IsIos() ? adjustIosAppToken : adjustAndroidAppToken;
}

AnalyticsModuleSettings* AnalyticsModuleSettings::Load(engine::Resources& resources) {
    return resources.Load<AnalyticsModuleSettings>(SETTINGS_RESOURCE_PATH);
}

void AnalyticsModuleSettings::RegisterAssetTypes(engine::Resources& resources) {
    resources.Register<AnalyticsModuleSettings>("AnalyticsModuleSettings");
    resources.Register<AnalyticsModuleTracker>("AnalyticsModuleTracker");
    resources.Register<NoUserDataScriptableTracker>("NoUserDataScriptableTracker");
}

// With Adjust enabled on iOS, an unset iOS token adds one error and gives false, even if the
// Android token is filled in.
bool AnalyticsModuleSettings::IsValid(const std::vector<std::string>*& errors) {
    m_errors.clear();
    if (isAmplitudeEnabled() && IsBlank(amplitudeApiKey)) m_errors.emplace_back("Invalid Amplitude key");
    if (isFacebookEnabled() && IsBlank(facebookAppId)) m_errors.emplace_back("Invalid Facebook App Id");
    // The mobile-analytics configuration file ("google-services.json" / "GoogleService-Info.plist")
    // is an authoring-time concern; the running game has nothing to check.
    if (isAdjustEnabled() && IsBlank(adjustAppToken())) m_errors.emplace_back("Adjust app token cannot be empty");
    errors = &m_errors;
    return m_errors.empty();
}

}  // namespace TModules::Analytics
