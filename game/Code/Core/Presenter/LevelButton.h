#pragma once
// A level-select button: a click writes its level into the level controller. Playing the level
// (loading the gameplay scene) is a second listener the scene adds to the same button.
#include "engine/core/Component.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"

#include <cstdint>
#include <string>

namespace trayful {

class LevelButton : public engine::Component {
    ENGINE_COMPONENT(LevelButton)
public:
    int32_t levelIndex = 0;           ///< the level this button selects
    engine::Ref<engine::Text> levelText;  ///< the label; authored with the button, never written here
    /// Not won far enough yet: the button is not interactable and selects nothing (set by the
    /// level select from the saved progress before the button starts).
    bool locked = false;
    /// Why the level cannot be played (its file is damaged or refused); empty for a good level.
    /// Such a button is not interactable and selects nothing, like a locked one.
    std::string problem;

    /// Takes the button on this object, switches it off when levelIndex names no level of the
    /// catalogue (or the level is locked), and listens to its clicks with LoadLevel.
    void Start() override;
    /// Writes levelIndex into the live level controller. Refused with a logged line for a locked
    /// level, or when no level controller is loaded.
    void LoadLevel();
    /// True when a click starts a level: not locked, no problem and levelIndex inside the catalogue.
    bool selectable() const;
    engine::Button* button() const { return _button.Get(); }

    template <class V>
    void Fields(V& v) {
        v("levelIndex", levelIndex);
        v("levelText", levelText);
        v("locked", locked);
        v("problem", problem);
    }

private:
    engine::Ref<engine::Button> _button;
};

}  // namespace trayful
