#pragma once
// The game's consent templates: the canvas the consent module places its popups in and the two
// popups, registered under the names the shipped settings ("Resources/User Consent/Settings")
// give them.
#include <string_view>

namespace trayful {

class ConsentPopups {
public:
    static constexpr std::string_view kCanvasTemplate = "UserConsentCanvas";
    /// Over every other canvas, the UI manager's popups included: nothing may cover a consent.
    static constexpr int kCanvasSortingOrder = 1000;

    /// Registers the three templates (again, harmlessly) and, when the consent module has no
    /// resource database yet, hands it the game's. Call before asking for a consent popup.
    static void Prepare();
};

}  // namespace trayful
