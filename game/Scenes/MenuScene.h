#pragma once
// The first scene: the level controller and the level select (a paged grid of the catalogue's
// levels, locked beyond the saved progress, a title and a settings button).
#include "Scenes/GameContext.h"

namespace engine {
class Scene;
}

namespace trayful {

/// Level buttons per page of the level select: columns x rows.
struct LevelSelectLayout {
    static constexpr int kColumns = 4;
    static constexpr int kRows = 5;
    static constexpr int kPerPage = kColumns * kRows;
};

/// Builds the scene. Level buttons are named "Level1", "Level2", ... and sit on pages named
/// "Page1", "Page2", ... switched by the "PreviousPage" and "NextPage" buttons; "Settings" shows
/// the settings popup.
void BuildMenuScene(engine::Scene& scene, const GameContext& context);

}  // namespace trayful
