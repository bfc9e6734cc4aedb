#pragma once
// The legal-terms popup: the terms of service and privacy policy, with Accept and Decline. Its
// root object is named "LegalTerms" and its buttons "ACCEPT" and "DECLINE" (what scripts tap).
#include "packages/user-consent-module/Runtime/Scripts/AUserConsentPopup.h"

#include <string_view>

namespace engine {
class GameObject;
}

namespace trayful {

class LegalTermsPopup : public TModules::UserConsent::AUserConsentPopup {
    ENGINE_COMPONENT(LegalTermsPopup)
public:
    static constexpr std::string_view kTemplateName = "LegalTerms";
    static constexpr std::string_view kAccept = "ACCEPT";
    static constexpr std::string_view kDecline = "DECLINE";

    /// Builds the popup, shown, as a child of `canvas`; returns its component.
    static TModules::UserConsent::AUserConsentPopup* Build(engine::GameObject& canvas);
};

}  // namespace trayful
