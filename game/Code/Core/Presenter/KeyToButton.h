#pragma once
// Clicks the button on its own object from the keyboard: once every frame the key is held.
#include "engine/core/Component.h"
#include "engine/input/KeyCode.h"
#include "engine/ui/Button.h"

namespace trayful {

class KeyToButton : public engine::Component {
    ENGINE_COMPONENT(KeyToButton)
public:
    engine::KeyCode keycode = engine::KeyCode::None;  ///< the key bound to the button

    /// Takes the button on this object.
    void Awake() override;
    /// While the key is held, invokes the button's click once per frame. A button that is not
    /// interactable is not clicked: a key does only what a tap could do.
    void Update() override;
    engine::Button* button() const { return _button.Get(); }

    template <class V>
    void Fields(V& v) {
        v("keycode", keycode);
    }

private:
    engine::Ref<engine::Button> _button;
};

}  // namespace trayful
