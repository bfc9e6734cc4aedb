#pragma once
// The item kinds' own shapes, built in code from the engine's mesh generators: fruit with stalks,
// a cherry pair, a bunch of grapes, a dice with pips, a gift box with its bow, a crown, a clover,
// a snowflake and gem cuts that differ per gem. An item template names one of these, or one of
// the engine's primitives (engine::Meshes).
#include "engine/render/Mesh.h"

#include <memory>
#include <span>
#include <string_view>

namespace trayful {

/// The names of the item shapes, in a fixed order.
std::span<const std::string_view> ItemShapeNames();

/// The process-wide shared mesh a template names: an item shape ("Apple", "CherryPair", ...,
/// exact name) or else an engine primitive (case-insensitive, "Sphere"); nullptr when neither.
/// Each fits a 1x1x1 box centred at the origin with its largest side exactly 1. Main thread only.
std::shared_ptr<engine::Mesh> ItemMesh(std::string_view name);

}  // namespace trayful
