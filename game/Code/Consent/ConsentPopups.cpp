/*
 * Connects the game's popup builders to the consent module by name, so the module can create the
 * canvas and popups when a consent is asked for. It also supplies the resource database if none is
 * set.
 */
#include "Consent/ConsentPopups.h"

#include "Consent/LegalTermsPopup.h"
#include "Consent/PersonalizedAdsPopup.h"
#include "Core/Data/BcScriptableObject.h"

#include "engine/ui/UiWidgets.h"
#include "packages/user-consent-module/Runtime/Scripts/UserConsentModule.h"
#include "packages/user-consent-module/Runtime/Scripts/UserConsentTemplates.h"

namespace trayful {

void ConsentPopups::Prepare() {
    using TModules::UserConsent::UserConsentTemplates;
    UserConsentTemplates::RegisterCanvas(std::string(kCanvasTemplate), [](engine::Scene& scene) {
        return engine::UiWidgets::CreateCanvas(scene, std::string(kCanvasTemplate), kCanvasSortingOrder);
    });
    // The name registered here is also the one Build gives the popup's root object.
    UserConsentTemplates::RegisterPopup(std::string(LegalTermsPopup::kTemplateName), &LegalTermsPopup::Build);
    UserConsentTemplates::RegisterPopup(std::string(PersonalizedAdsPopup::kTemplateName), &PersonalizedAdsPopup::Build);

    // The game installs its database at start-up; this covers a consent asked for before that.
    using TModules::UserConsent::UserConsentModule;
    // A database that is already set is kept.
    if (!UserConsentModule::resources())
        if (engine::Resources* resources = BcScriptableObject<>::GetResources()) UserConsentModule::SetResources(resources);
}

}  // namespace trayful
