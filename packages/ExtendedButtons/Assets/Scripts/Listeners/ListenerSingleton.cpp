/*
 * Provides a 3D-button listener after launch: the hook hands the first scene to Startup, which
 * stores a found or newly made listener in one static reference that instance() reads.
 */
#include "packages/ExtendedButtons/Assets/Scripts/Listeners/ListenerSingleton.h"

#include "packages/ExtendedButtons/Assets/Scripts/Listeners/ButtonsListenerBasic.h"

#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"

namespace ExtendedButtons {

engine::Ref<ButtonsListenerMono> ListenerSingleton::_instance;

void ListenerSingleton::InstallLaunchHook(engine::Engine& engine) {
    engine.AddLaunchHook([](engine::Scene& first) { Startup(first); });
}

void ListenerSingleton::Startup(engine::Scene& firstScene) {
    // The reference turns empty once its listener is destroyed, so a later call searches again.
    if (_instance) return;
    // Searched by base type, so an existing ButtonsListenerBasicObsolete also counts and no second
    // listener is added to double the events.
    if (ButtonsListenerMono* existing = firstScene.engine().FindObjectOfType<ButtonsListenerMono>()) {
        _instance = existing;
        return;
    }
    engine::GameObject* holder = firstScene.CreateGameObject(SingletonObjectName());
    _instance = holder->AddComponent<ButtonsListenerBasic>();
}

IButtonsListener* ListenerSingleton::instance() { return _instance.Get(); }

std::string ListenerSingleton::SingletonObjectName() {
    return std::string(ButtonsListenerBasic::FullName) + std::string(NameSuffix);
}

}  // namespace ExtendedButtons
