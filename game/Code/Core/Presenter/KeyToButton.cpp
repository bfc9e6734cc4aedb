/*
 * Awake looks the button up once, so Update only polls the key; with no key set or no button
 * found, nothing happens.
 */
#include "Core/Presenter/KeyToButton.h"

#include "engine/core/GameObject.h"
#include "engine/input/Input.h"

namespace trayful {

void KeyToButton::Awake() { _button = gameObject().GetComponent<engine::Button>(); }

void KeyToButton::Update() {
    if (keycode == engine::KeyCode::None || !engine::Input::GetKey(keycode)) return;
    engine::Button* button = _button.Get();
    if (button && button->interactable()) button->onClick.Invoke();
}

}  // namespace trayful
