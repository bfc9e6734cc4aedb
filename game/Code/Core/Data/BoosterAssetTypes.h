#pragma once
// Registers the booster behaviours with a resource database under their class names.
#include "engine/resources/Resources.h"

namespace trayful {

/// Registers BoosterFan, BoosterFreeze, BoosterMagnet and BoosterUndo. False when any name was
/// already registered (the database logs which).
bool RegisterBoosterTypes(engine::Resources& resources);

}  // namespace trayful
