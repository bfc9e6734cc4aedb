/*
 * Ties the area to its popup's template name and skips the popup once consent is given.
 */
#include "packages/user-consent-module/Runtime/Scripts/LegalTerms.h"

#include "packages/user-consent-module/Runtime/Scripts/UserConsentSettings.h"

namespace TModules::UserConsent {

LegalTerms::LegalTerms(UserConsentSettings* settings) : AConsentArea(settings, &UserConsentSettings::legalTermsPopup) {}

engine::Task<> LegalTerms::ShowPopupAsync() {
    if (consent()) co_return;
    // The answer is dropped here; callers learn the outcome from consent().
    co_await ShowPopupWithResult();
}

}  // namespace TModules::UserConsent
