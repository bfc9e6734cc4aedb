#pragma once
// What the scene builders need from the app: the asset database, the renderer (for icons) and
// the run's switches.
#include <string>

namespace engine {
class Renderer;
class Resources;
}  // namespace engine

namespace trayful {

struct GameContext {
    engine::Resources* resources = nullptr;
    engine::Renderer* renderer = nullptr;  ///< null: icons are left out
    bool testObjects = false;              ///< spawn one item of each kind, no objectives
    bool rotatingCursor = false;           ///< draw the turning cursor (for recordings)
    std::string recordFolder;              ///< non-empty: record frames into this folder
};

/// Scene names.
inline constexpr const char* kMenuScene = "Menu";
inline constexpr const char* kGameplayScene = "Gameplay";

}  // namespace trayful
