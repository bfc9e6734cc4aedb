#pragma once
// The gameplay scene: camera, transparent box, spawn point, tray of seven slots, HUD and the
// controller with its scene values.
#include "Scenes/GameContext.h"

namespace engine {
class Scene;
}

namespace trayful {

class GameplayController;

/// Tray and box layout in world units, shared by the scene and the tests.
struct GameplayLayout {
    static constexpr int kSlots = 7;
    static constexpr float kSlotSpacing = 0.95f;
    static constexpr float kTrayZ = -5.2f;   ///< the tray row stands in front of the box
    static constexpr float kTrayY = 0.6f;
    static constexpr float kBoxHalfX = 3.0f;
    static constexpr float kBoxHalfZ = 3.0f;
    static constexpr float kBoxHeight = 4.0f;
    static constexpr float kSpawnHeight = 7.0f;
};

/// Builds the scene; returns its controller (null when the scene could not be built).
GameplayController* BuildGameplayScene(engine::Scene& scene, const GameContext& context);

}  // namespace trayful
