#pragma once
// One entry of a level's item plan: which kinds it spawns, how many, and whether they are goals.
// A plain record embedded in LevelData, not an asset.
#include "Core/Data/Color.h"
#include "Core/Data/ObjectData.h"
#include "Core/Data/ObjectSelectionType.h"
#include "Core/Data/SpriteRef.h"
#include "Core/Data/TagData.h"
#include "Core/Data/Vector2Int.h"
#include "engine/resources/AssetRef.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace trayful {

/// Defaults are those of a newly authored entry. Count ranges are (x inclusive, y exclusive)
/// raw counts that the level builder rounds down to multiples of three.
struct Items {
    ObjectSelectionType selectionType = ObjectSelectionType::RANDOM;
    bool isGameGoal = false;                           ///< the chosen kinds become objectives
    bool isColorable = false;                          ///< nothing reads it
    Color color{1, 1, 1, 1};                           ///< nothing reads it
    engine::AssetRef<ObjectData> objectData;           ///< DEFINED: the entry's kind
    SpriteRef icon;                                    ///< authoring preview of objectData's icon
    int32_t numberOfObjects = 3;                       ///< DEFINED: items to spawn, and the goal quantity
    int32_t goalObjects = 1;                           ///< random entries: goal kinds to pick
    Vector2Int numberOfGoalsObjectsToSpawn{3, 33};     ///< random entries: raw count range of a goal pick
    std::vector<engine::AssetRef<TagData>> tags;       ///< RANDOM_BY_COLLECTION: tags whose kinds form the pool
    int32_t noGoalsObjects = 3;                        ///< random entries: non-goal kinds to pick
    Vector2Int numberOfObjectsToSpawn{3, 33};          ///< random entries: raw count range of a non-goal pick

    /// Picker choices for `objectData`: (asset name, record) for every record of the installed item
    /// catalogue, in catalogue order. Empty when no catalogue can be had; entries that do not
    /// resolve are left out. Records are owned by the resource database.
    static std::vector<std::pair<std::string, ObjectData*>> GetObjects();

    /// Authoring hook after an edit. DEFINED: `icon` takes objectData's icon, then `tags` is emptied;
    /// the steps stop silently at a missing objectData or a kind without icon. Other types:
    /// objectData and icon are cleared, tags kept.
    void CheckObjectData();

    template <class V>
    void Fields(V& v) {
        v("selectionType", selectionType);
        v("isGameGoal", isGameGoal);
        v("isColorable", isColorable);
        v("color", color);
        v("objectData", objectData);
        v("icon", icon);
        v("numberOfObjects", numberOfObjects);
        v("goalObjects", goalObjects);
        v("numberOfGoalsObjectsToSpawn", numberOfGoalsObjectsToSpawn);
        v("tags", tags);
        v("noGoalsObjects", noGoalsObjects);
        v("numberOfObjectsToSpawn", numberOfObjectsToSpawn);
    }
};

}  // namespace trayful
