#pragma once
// The consent module's settings: the templates its popups are built from, the text the iOS
// application declares for its tracking prompt, and the consent tracker. A data asset loaded from
// the resources at "User Consent/Settings" ("Assets/Resources/User Consent/Settings.json").
//
// The templates are named: the canvas and the two popups are built in code by builders the game
// registers under those names (UserConsentTemplates).
#include "engine/resources/Asset.h"
#include "engine/resources/AssetRef.h"
#include "packages/user-consent-module/Runtime/Scripts/AnalyticsTracker/UserConsentTracker.h"

#include <memory>
#include <string>
#include <string_view>

namespace engine {
class Resources;
}

namespace TModules::UserConsent {

class UserConsentSettings : public engine::Asset {
public:
    static constexpr std::string_view MODULE_NAME = "User Consent";
    static constexpr std::string_view PATH_IN_RESOURCES = "User Consent";
    static constexpr std::string_view ASSET_NAME = "Settings";
    static constexpr std::string_view PATH_IN_PROJECT = "Assets/Resources/User Consent";
    /// PATH_IN_RESOURCES + "/" + ASSET_NAME: what the resource loader is asked for.
    static constexpr std::string_view RESOURCE_PATH = "User Consent/Settings";
    static constexpr std::string_view DEFAULT_NS_USER_TRACKING_USAGE_DESCRIPTION =
        "This allows the developer and its partners to provide you with a more personalized ad and user experience";

    UserConsentSettings() = default;
    UserConsentSettings(const UserConsentSettings&) = delete;
    UserConsentSettings& operator=(const UserConsentSettings&) = delete;

    /// Template name of the user-interface root a popup is placed in.
    const std::string& canvas() const { return m_canvas; }
    /// Template name of the legal-terms popup.
    const std::string& legalTermsPopup() const { return m_legalTermsPopup; }
    /// Template name of the personalized-ads popup.
    const std::string& personalizedAdsPopup() const { return m_personalizedAdsPopup; }
    /// The explanation the iOS application declares for its tracking prompt; only exposed here.
    const std::string& nsUserTrackingUsageDescription() const { return m_nsUserTrackingUsageDescription; }
    /// The tracker the settings name; when they name none (or it does not load), a tracker made on
    /// first read and kept by these settings.
    UserConsentTracker& tracker();

    /// "Only in debug mode"; the release flow does not read it.
    bool forceLegalTermsPopup = false;

    /// Registers the asset types "UserConsentSettings" and "UserConsentTracker". Once per database.
    static void RegisterAssetTypes(engine::Resources& resources);
    /// The asset at RESOURCE_PATH, owned by `resources`; nullptr (logged by the database) when it
    /// is missing or does not read.
    static UserConsentSettings* Load(engine::Resources& resources);

    template <class V>
    void Fields(V& v) {
        v("m_canvas", m_canvas);
        v("m_legalTermsPopup", m_legalTermsPopup);
        v("m_personalizedAdsPopup", m_personalizedAdsPopup);
        v("m_nsUserTrackingUsageDescription", m_nsUserTrackingUsageDescription);
        v("m_tracker", m_tracker);
        v("forceLegalTermsPopup", forceLegalTermsPopup, engine::FormerNames{"m_forceLegalTermsPopup"});
    }

private:
    std::string m_canvas;
    std::string m_legalTermsPopup;
    std::string m_personalizedAdsPopup;
    std::string m_nsUserTrackingUsageDescription{DEFAULT_NS_USER_TRACKING_USAGE_DESCRIPTION};
    engine::AssetRef<UserConsentTracker> m_tracker;
    std::unique_ptr<UserConsentTracker> m_ownTracker;
};

}  // namespace TModules::UserConsent
