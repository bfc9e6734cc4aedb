#pragma once
// The standard systems composed in one call: input, physics, the UI system and the UI manager, and
// a renderer (the null renderer unless one is given). The top of the engine's layers: it is the
// one engine folder that knows all of those systems.
#include "engine/render/Renderer.h"

#include <memory>

namespace engine {

class Engine;

/// Installs input (with whatever source the caller sets later), physics, UI and the UI manager,
/// and `renderer` or a null renderer.
void InstallServices(Engine& engine, std::unique_ptr<Renderer> renderer = nullptr);

}  // namespace engine
