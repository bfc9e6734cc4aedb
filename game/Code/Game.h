#pragma once
// The game on an engine: its asset database and types, its scenes and popups, and the flow
// between them (menu, level, win, loss, back to the menu).
#include "Scenes/GameContext.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace TModules::Analytics {
struct AnalyticsModuleServices;
}

namespace engine {
class Engine;
class Renderer;
class Resources;
}  // namespace engine

namespace trayful {

struct GameSetup {
    std::filesystem::path assetsRoot = TRAYFUL_GAME_ASSETS;
    engine::Renderer* renderer = nullptr;  ///< for item icons; null leaves them out
    bool testObjects = false;
    bool rotatingCursor = false;
    std::string recordFolder;
    /// Starts the analytics module once the terms are accepted, and reports levels to it.
    bool analytics = false;
    /// With analytics: changes what the module runs on before it starts (tests give it clients).
    std::function<void(TModules::Analytics::AnalyticsModuleServices&)> analyticsServices;
};

class Game {
public:
    /// Registers everything with the engine (which must have its services installed).
    Game(engine::Engine& engine, GameSetup setup = {});
    ~Game();
    Game(const Game&) = delete;

    engine::Resources& resources() { return *m_resources; }
    /// Loads the first scene.
    bool Start();
    /// Makes ahead of time what the first level's start would otherwise make in its first frames
    /// (the level and item records read from disk, the item templates' meshes, hull points and
    /// hulls, the physics pools): some 15 ms, spent by the app before the first scene. Harmless
    /// to call again.
    void PrepareLevels();

private:
    void RegisterPopups();
    engine::Engine& m_engine;
    GameSetup m_setup;
    std::unique_ptr<engine::Resources> m_resources;
    GameContext m_context;
};

}  // namespace trayful
