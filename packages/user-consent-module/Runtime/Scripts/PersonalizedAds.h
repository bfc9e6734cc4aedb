#pragma once
// Permission for personalized advertising. Allowed until the player denies; its popup is shown
// whenever the game asks, and reported to analytics.
#include "packages/user-consent-module/Runtime/Scripts/AConsentArea.h"

namespace TModules::UserConsent {

class PersonalizedAds : public AConsentArea {
public:
    static constexpr std::string_view PLAYER_PREFS_KEY = "ALLOW_PERSONALIZED_ADS_1";
    static constexpr std::string_view LOG_NAME = "Personalized Ads";

    explicit PersonalizedAds(UserConsentSettings* settings);

    /// Whatever the stored consent: reports the popup shown, shows it, and reports the answer in
    /// lower case ("deny", "accept", "cancel") once it is stored and the popup removed. When no
    /// popup can be built nothing is reported (logged).
    engine::Task<> ShowPopupAsync() override;

protected:
    std::string_view logName() const override { return LOG_NAME; }
    std::string_view playerPrefsKey() const override { return PLAYER_PREFS_KEY; }
    bool defaultConsent() const override { return true; }
};

}  // namespace TModules::UserConsent
