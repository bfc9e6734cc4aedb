#pragma once
// Opens the "DebugOptions" popup: the recording aids of DebugController behind buttons.
#include "engine/core/Component.h"

namespace engine {
class GameObject;
class UIManager;
}  // namespace engine

namespace trayful {

class DebugOptions : public engine::Component {
    ENGINE_COMPONENT(DebugOptions)
public:
    static constexpr const char* kPopupName = "DebugOptions";

    /// Fetches the UI manager's popup "DebugOptions" and shows it (logged when it cannot).
    void ShowDebugPanel();

    /// The popup's builder, for UIManager::RegisterPopup: buttons for the plain-colour and the
    /// normal background, a colour row that tints the plain colour, show and hide the HUD, and
    /// Close. Each button acts on the DebugController live when it is pressed.
    static engine::GameObject* BuildPopup(engine::UIManager& ui, engine::GameObject& canvasRoot);
};

}  // namespace trayful
