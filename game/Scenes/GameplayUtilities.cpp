#include "Scenes/SceneHooks.h"

namespace trayful {

// The scene utilities are not placed yet.
void AddGameplayUtilities(engine::Scene&, engine::GameObject&, engine::GameObject&, GameplayController&, const GameContext&) {}

}  // namespace trayful
