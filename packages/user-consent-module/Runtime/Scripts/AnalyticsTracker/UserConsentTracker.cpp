/*
 * Both events are built in one reused dictionary, eventData, which is emptied, filled and then
 * passed by pointer to TrackEvent.
 */
#include "packages/user-consent-module/Runtime/Scripts/AnalyticsTracker/UserConsentTracker.h"

#include "packages/user-consent-module/Runtime/Scripts/AnalyticsTracker/AnalyticsEvents_UserConsent.h"

namespace TModules::UserConsent {

void UserConsentTracker::OnAdsPersonalizationPopupShown() {
    // The entries of the previous event must go first; otherwise a shown event that follows a
    // click could still hold that click's "button".
    eventData.Clear();
    eventData.Add("name", POPUP_NAME);
    eventData.Add("screen_stage", int32_t{0});
    TrackEvent(AnalyticsEvents_UserConsent::POPUP_SCREEN_SHOWN, &eventData, Analytics::ETrackingEndpoint::AMPLITUDE);
}

void UserConsentTracker::OnAdsPersonalizationButtonPressed(std::string_view button) {
    eventData.Clear();
    eventData.Add("name", POPUP_NAME);
    eventData.Add("screen_stage", int32_t{0});
    eventData.Add("button", button);
    TrackEvent(AnalyticsEvents_UserConsent::POPUP_SCREEN_CLICKED, &eventData, Analytics::ETrackingEndpoint::AMPLITUDE);
}

}  // namespace TModules::UserConsent
