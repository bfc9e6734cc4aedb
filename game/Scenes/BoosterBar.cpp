#include "Scenes/SceneHooks.h"

namespace trayful {

// The booster buttons are not built yet: the bar stays empty.
void AddBoosterBar(engine::Scene&, engine::GameObject&, GameplayController&, const GameContext&) {}

}  // namespace trayful
