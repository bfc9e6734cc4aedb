#pragma once
// Registers the game's data records and catalogues with a resource database, under their class
// names ("LevelData", "ObjectList", ...). Booster behaviours are registered by the gameplay code
// that defines them ("BoosterFan", "BoosterFreeze", "BoosterMagnet", "BoosterUndo").
#include "engine/resources/Resources.h"

namespace trayful {

/// Registers ObjectData, TagData, LevelData, BoosterData, LevelList, ObjectList, TagList and
/// BoosterList. False when any name was already registered (the database logs which).
bool RegisterDataAssetTypes(engine::Resources& resources);

}  // namespace trayful
