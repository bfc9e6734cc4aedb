/*
 * Reads both properties through the module's static accessors at the moment of the call, which
 * creates the module's objects if none exist yet.
 */
#include "packages/user-consent-module/Runtime/Scripts/AnalyticsTracker/UserConsentUserData.h"

#include "packages/user-consent-module/Runtime/Scripts/AdvertisingIdentifier/AAdvertisingIdentifier.h"
#include "packages/user-consent-module/Runtime/Scripts/PersonalizedAds.h"
#include "packages/user-consent-module/Runtime/Scripts/UserConsentModule.h"

namespace TModules::UserConsent {

bool UserConsentUserData::Populate(engine::ValueDictionary& dictionary) const {
    // The && stops at the first failed Add: when the first key is already present, the second
    // value is neither read nor added.
    return dictionary.Add(ADS_PERSONALIZED, UserConsentModule::personalizedAds().consent()) &&
           dictionary.Add(IS_LAT, UserConsentModule::advertisingIdentifier().isTrackingAllowed());
}

}  // namespace TModules::UserConsent
