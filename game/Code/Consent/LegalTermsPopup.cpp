/*
 * Builds the legal-terms panel and turns its two buttons into consent answers. Either button
 * closes the popup component with its answer, and whoever awaits the popup carries on from there.
 */
#include "Consent/LegalTermsPopup.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/Popup.h"
#include "engine/ui/UiWidgets.h"

namespace trayful {

using TModules::UserConsent::EConsent;

TModules::UserConsent::AUserConsentPopup* LegalTermsPopup::Build(engine::GameObject& canvas) {
    engine::PanelDef def;
    def.title = "Before you play";
    def.body = "Trayful needs you to accept its\nTerms of Service and Privacy Policy.";
    // Ids and labels pair up by position; the ids are what the actions below are bound to.
    def.buttons = {std::string(kAccept), std::string(kDecline)};
    def.labels = {"Accept", "Decline"};
    def.buttonColor = {0.28f, 0.72f, 0.38f, 1};
    engine::GameObject* root = engine::UiWidgets::CreatePanelPopup(canvas, std::string(kTemplateName), def);
    // The panel's button colour is the green of Accept, so Decline is repainted grey afterwards.
    if (engine::GameObject* decline = root->FindChild("Panel")->FindChild(kDecline))
        decline->GetComponent<engine::Image>()->color = {0.55f, 0.55f, 0.6f, 1};

    auto* self = root->AddComponent<LegalTermsPopup>();
    auto* popup = root->GetComponent<engine::Popup>();
    popup->popupName = std::string(kTemplateName);
    const engine::Ref<LegalTermsPopup> ref(self);
    // Each action keeps a Ref rather than a raw pointer, so a tap arriving after the popup is
    // destroyed does nothing.
    auto answer = [ref](EConsent consent) {
        return [ref, consent] {
            if (LegalTermsPopup* p = ref.Get()) p->Close(consent);
        };
    };
    popup->SetButtonAction(kAccept, answer(EConsent::ACCEPT));
    popup->SetButtonAction(kDecline, answer(EConsent::DENY));
    // Shown through the popup so the trace records it like every other popup.
    root->SetActive(false);
    popup->Show();
    return self;
}

}  // namespace trayful
