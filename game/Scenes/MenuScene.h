#pragma once
// The first scene: the level controller and the way into a level.
#include "Scenes/GameContext.h"

namespace engine {
class Scene;
}

namespace trayful {

void BuildMenuScene(engine::Scene& scene, const GameContext& context);

}  // namespace trayful
