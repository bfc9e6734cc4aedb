#pragma once
// The popups around a level: the loss (saying why, with Try again and Home) and the pause and
// settings popup (Resume, Restart, Home, the sound, music and relaxed switches, ad choices).
namespace engine {
class GameObject;
class UIManager;
}  // namespace engine

namespace trayful {

/// "GameOverPopup": the main button "Retry" (bound by the controller), "Home" to the level select.
engine::GameObject* BuildGameOverPopup(engine::UIManager& ui, engine::GameObject& canvas);
/// "PopupSettings": titled "Paused" in a level ("Settings" in the level select), a column of
/// buttons; the switches keep it open and show their state, the others close it.
engine::GameObject* BuildSettingsPopup(engine::UIManager& ui, engine::GameObject& canvas);
/// Every button under root clicks audibly ("button").
void AddClickSounds(engine::GameObject& root);
/// Labels of the switches as the popup shows them.
const char* OnOff(bool on);

}  // namespace trayful
