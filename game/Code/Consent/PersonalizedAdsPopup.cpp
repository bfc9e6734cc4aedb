/*
 * Builds the personalized-ads panel, adds a third button for closing it, and binds each button to
 * its own consent answer. All three end in the same Close call, so dismissing the popup also
 * finishes the wait for it.
 */
#include "Consent/PersonalizedAdsPopup.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Popup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiWidgets.h"

namespace trayful {

using TModules::UserConsent::EConsent;

TModules::UserConsent::AUserConsentPopup* PersonalizedAdsPopup::Build(engine::GameObject& canvas) {
    engine::PanelDef def;
    def.title = "Personalized ads";
    def.body = "May we and our partners show you\nads that fit your interests?\nYou can change this later in Settings.";
    // The ids stay fixed for the bindings below, whatever wording the labels show.
    def.buttons = {std::string(kAccept), std::string(kDeny)};
    def.labels = {"Allow", "Don't allow"};
    engine::GameObject* root = engine::UiWidgets::CreatePanelPopup(canvas, std::string(kTemplateName), def);
    engine::GameObject* panel = root->FindChild("Panel");
    if (engine::GameObject* deny = panel->FindChild(kDeny))
        deny->GetComponent<engine::Image>()->color = {0.55f, 0.55f, 0.6f, 1};
    // The close button is created separately because it has its own colours and place, apart from
    // the two answers.
    engine::Button* close =
        engine::UiWidgets::CreateButton(*panel, std::string(kCancel), "X", {0.85f, 0.85f, 0.88f, 1}, {0.2f, 0.2f, 0.25f, 1}, 56);
    engine::UiWidgets::RectOf(close->gameObject()).Place({1, 1}, {-24, -24}, {110, 110});

    auto* self = root->AddComponent<PersonalizedAdsPopup>();
    auto* popup = root->GetComponent<engine::Popup>();
    popup->popupName = std::string(kTemplateName);
    const engine::Ref<PersonalizedAdsPopup> ref(self);
    // Takes an answer and returns the tap action for it; the Ref is looked up at tap time, when
    // the popup may already be gone.
    auto answer = [ref](EConsent consent) {
        return [ref, consent] {
            if (PersonalizedAdsPopup* p = ref.Get()) p->Close(consent);
        };
    };
    popup->SetButtonAction(kAccept, answer(EConsent::ACCEPT));
    popup->SetButtonAction(kDeny, answer(EConsent::DENY));
    popup->SetButtonAction(kCancel, answer(EConsent::CANCEL));
    // Hidden until the actions are bound, then opened through Show.
    root->SetActive(false);
    popup->Show();
    return self;
}

}  // namespace trayful
