#pragma once
// The personalized-ads popup: Accept, Deny, and a close button in the corner that leaves the
// choice as it is. Its root object is named "PersonalizedAds" and its buttons "ACCEPT", "DENY" and
// "CANCEL" (what scripts tap).
#include "packages/user-consent-module/Runtime/Scripts/AUserConsentPopup.h"

#include <string_view>

namespace engine {
class GameObject;
}

namespace trayful {

class PersonalizedAdsPopup : public TModules::UserConsent::AUserConsentPopup {
    ENGINE_COMPONENT(PersonalizedAdsPopup)
public:
    static constexpr std::string_view kTemplateName = "PersonalizedAds";
    static constexpr std::string_view kAccept = "ACCEPT";
    static constexpr std::string_view kDeny = "DENY";
    static constexpr std::string_view kCancel = "CANCEL";

    /// Builds the popup, shown, as a child of `canvas`; returns its component.
    static TModules::UserConsent::AUserConsentPopup* Build(engine::GameObject& canvas);
};

}  // namespace trayful
