#pragma once
// The answer of a level lookup, handed to its callback.

namespace trayful {

class LevelData;

struct LoadLevelCallback {
    bool IsSuccess = false;
    LevelData* levelData = nullptr;  ///< the found level (owned by the resource database); nullptr on failure
};

}  // namespace trayful
