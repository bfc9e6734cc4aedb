#pragma once
// The relaxed mode: while the player's relaxed switch is on, the level's clock stays stopped
// (whoever starts it: the level start, a freeze's end); switched off during a level, the clock
// runs on from where it stood.
#include "engine/core/Component.h"

namespace trayful {

class GameplayController;

class RelaxedClock : public engine::Component {
    ENGINE_COMPONENT(RelaxedClock)
public:
    engine::Ref<GameplayController> controller;

    /// True while this component holds the clock.
    bool holding() const { return m_holding; }
    /// Runs after the controller's frame and after the frame's delayed calls, so a clock started
    /// anywhere in the frame never counts down in relaxed mode.
    void LateUpdate() override;

private:
    bool m_holding = false;
};

}  // namespace trayful
