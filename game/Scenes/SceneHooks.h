#pragma once
// Pieces of the gameplay scene built by their own modules: the booster bar and the scene
// utilities (box fitting, safe area, key bindings, debug tools, recording aids).
#include "Scenes/GameContext.h"

namespace engine {
class GameObject;
class Scene;
}  // namespace engine

namespace trayful {

class GameplayController;

/// Fills the HUD's booster bar with the four booster buttons.
void AddBoosterBar(engine::Scene& scene, engine::GameObject& bar, GameplayController& controller, const GameContext& context);
/// Adds the gameplay scene's utilities (hud is the HUD canvas, box the transparent box).
void AddGameplayUtilities(engine::Scene& scene, engine::GameObject& hud, engine::GameObject& box,
                          GameplayController& controller, const GameContext& context);

}  // namespace trayful
