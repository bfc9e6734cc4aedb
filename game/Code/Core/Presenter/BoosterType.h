#pragma once
// The component on a booster button: plays its booster when the button is clicked.
#include "engine/core/Component.h"
#include "engine/ui/Button.h"

namespace trayful {

class BoosterCharges;
class BoosterData;

class BoosterType : public engine::Component {
    ENGINE_COMPONENT(BoosterType)
public:
    BoosterData* boosterData = nullptr;  ///< the booster to play, set in the scene; owned by the resource database
    /// The level's allowance of uses; empty: every click plays.
    engine::Ref<BoosterCharges> charges;

    /// Takes the Button of this object (add it first) and listens to its clicks for the life of
    /// the object. Without a Button one error line names the object and no click is heard.
    void Awake() override;
    /// Plays boosterData (after spending one of its charges, when the level counts them); without
    /// one, one error line names the object and nothing is played.
    void PlayBooster();

    engine::Button* button() const { return _button.Get(); }

    template <class V>
    void Fields(V& v) {
        v("_button", _button);
    }

private:
    engine::Ref<engine::Button> _button;
};

}  // namespace trayful
