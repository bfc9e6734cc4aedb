#pragma once
// Makes sure the first scene has a 3D-button listener. The app calls InstallLaunchHook once,
// before its first scene loads; after that load the start-up step keeps the scene's own listener
// when it has one, else it creates an object named "ExtendedButtons.ButtonsListenerBasic
// (Singleton)" with a ButtonsListenerBasic in that scene.
//
// The created listener lives with the first scene and is not kept across loads: a later scene
// that has 3D buttons must hold its own listener.
#include "packages/ExtendedButtons/Assets/Scripts/Listeners/ButtonsListenerMono.h"

#include "engine/core/Component.h"
#include "engine/core/Object.h"

#include <string>
#include <string_view>

namespace engine {
class Engine;
class Scene;
}  // namespace engine

namespace ExtendedButtons {

class ListenerSingleton : public engine::Component {
    ENGINE_COMPONENT(ListenerSingleton)
public:
    /// Suffix of the created object's name, after the listener class's full name.
    static constexpr std::string_view NameSuffix = " (Singleton)";

    /// Registers the start-up step to run once, after the engine's first scene has loaded.
    static void InstallLaunchHook(engine::Engine& engine);
    /// The start-up step: does nothing when a listener is already known; otherwise takes the
    /// first listener found in the loaded scenes, or creates one in firstScene.
    static void Startup(engine::Scene& firstScene);
    /// The listener the start-up step settled on; nullptr before it ran or once that listener
    /// has been destroyed (with its scene, for one).
    static IButtonsListener* instance();
    /// The name the start-up step gives the object it creates.
    static std::string SingletonObjectName();

private:
    // Weak, so the listener's scene can unload without leaving a dangling instance behind.
    static engine::Ref<ButtonsListenerMono> _instance;
};

}  // namespace ExtendedButtons
