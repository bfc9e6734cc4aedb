#include "packages/user-consent-module/Runtime/Scripts/PersonalizedAds.h"

#include "packages/user-consent-debug/UserConsentDebug.h"
#include "packages/user-consent-module/Runtime/Scripts/AnalyticsTracker/UserConsentTracker.h"
#include "packages/user-consent-module/Runtime/Scripts/UserConsentSettings.h"

#include <cctype>

namespace TModules::UserConsent {

PersonalizedAds::PersonalizedAds(UserConsentSettings* settings)
    : AConsentArea(settings, &UserConsentSettings::personalizedAdsPopup) {}

engine::Task<> PersonalizedAds::ShowPopupAsync() {
    // Without a popup there is nothing to report: no shown event for a popup nobody saw.
    if (!IsPopupAvailable()) {
        co_await ShowPopupWithResult();  // logs why, changes nothing
        co_return;
    }
    tracker().OnAdsPersonalizationPopupShown();
    const EConsent answer = co_await ShowPopupWithResult();
    std::string button = ToString(answer);
    for (char& c : button) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    tracker().OnAdsPersonalizationButtonPressed(button);
}

}  // namespace TModules::UserConsent
