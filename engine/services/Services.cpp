/*
 * Puts the input, physics, UI system and UI manager services into one engine, then hands over
 * ownership of the caller's renderer, or of a new NullRenderer when the pointer is null.
 */
#include "engine/services/Services.h"

#include "engine/app/Engine.h"
#include "engine/input/InputSystem.h"
#include "engine/physics/Physics.h"
#include "engine/render/NullRenderer.h"
#include "engine/render/Renderer.h"
#include "engine/ui/UIManager.h"
#include "engine/ui/UiSystem.h"

namespace engine {

void InstallServices(Engine& engine, std::unique_ptr<Renderer> renderer) {
    InputSystem::Install(engine);
    Physics::Install(engine);
    UiSystem::Install(engine);
    UIManager::Install(engine);
    InstallRenderer(engine, renderer ? std::move(renderer) : std::make_unique<NullRenderer>());
}

}  // namespace engine
