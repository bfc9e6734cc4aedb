#pragma once
// Remembers which level to play. One live instance survives scene loads; later copies in
// reloaded scenes destroy themselves. The index is held in memory only.
#include "engine/core/Component.h"

#include <cstdint>

namespace trayful {

class LevelController : public engine::Component {
    ENGINE_COMPONENT(LevelController)
public:
    int32_t _currentLevelIndex = 0;  ///< level to play
    int32_t widthScreen = 1080;      ///< requested screen width, pixels
    int32_t heightScreen = 1920;     ///< requested screen height, pixels

    /// The live controller: the cached one, else the first found in the loaded scenes; never
    /// creates one.
    static LevelController* Instance();

    void LoadLevel(int levelIndex) { _currentLevelIndex = levelIndex; }
    int GetCurrentLevel() const { return _currentLevelIndex; }
    void LoadNextLevel() { _currentLevelIndex += 1; }
    void LoadPreviousLevel() { _currentLevelIndex -= 1; }

    void Awake() override;

private:
    static inline engine::Ref<LevelController> _instance;
};

}  // namespace trayful
