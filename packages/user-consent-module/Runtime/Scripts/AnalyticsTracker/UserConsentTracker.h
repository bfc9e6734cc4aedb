#pragma once
// The consent module's analytics tracker: two events about the personalized-ads popup, and the
// consent's user properties with every event (through its record, UserConsentUserData). Its
// record lives under "UserConsent_Analytics_UserData".
#include "packages/user-consent-module/Runtime/Scripts/AnalyticsTracker/AModuleAnalyticsTracker.h"
#include "packages/user-consent-module/Runtime/Scripts/AnalyticsTracker/UserConsentUserData.h"

#include <string>
#include <string_view>

namespace TModules::UserConsent {

class UserConsentTracker : public AModuleAnalyticsTracker<UserConsentUserData> {
public:
    static constexpr std::string_view MODULE_NAME = "UserConsent_Analytics_UserData";
    static constexpr std::string_view POPUP_NAME = "personalized_ads";

    /// "POPUP_SCREEN_SHOWN" {"name": "personalized_ads", "screen_stage": 0} to AMPLITUDE.
    void OnAdsPersonalizationPopupShown();
    /// "POPUP_SCREEN_CLICKED" {"name": "personalized_ads", "screen_stage": 0, "button": button}
    /// to AMPLITUDE.
    void OnAdsPersonalizationButtonPressed(std::string_view button);

protected:
    std::string moduleName() const override { return std::string(MODULE_NAME); }
};

}  // namespace TModules::UserConsent
