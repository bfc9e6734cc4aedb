/*
 * Checks the start-up step that gives the first scene a buttons listener. A listener already in
 * the scene is adopted; otherwise one is created there, and it goes away with that scene.
 * LaunchWith installs the hook and loads the first scene, after which the tests compare
 * ListenerSingleton::instance with what a search of the engine finds. The last test sends a press
 * and release through the created listener to a real button.
 */
#include "packages/ExtendedButtons/Assets/Scripts/Listeners/ListenerSingleton.h"

#include "packages/ExtendedButtons/Assets/Scripts/Listeners/ButtonsListenerBasic.h"
#include "packages/ExtendedButtons/Assets/Scripts/Listeners/ButtonsListenerBasicObsolete.h"

#include "packages/ExtendedButtons/Assets/Scripts/Buttons/Button3D.h"

#include "engine/app/Engine.h"
#include "engine/camera/Camera.h"
#include "engine/camera/Screen.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ExtendedButtons::ButtonsListenerBasic;
using ExtendedButtons::ButtonsListenerMono;
using ExtendedButtons::IButtonsListener;
using ExtendedButtons::ListenerSingleton;

namespace {

/// The app's order: the hook is installed before the first scene loads.
struct SingletonTest : ::testing::Test {
    engine::Engine eng;

    // Returns the first scene once it is loaded. "Second" is only registered, for a test to load
    // later; that load replaces the first scene, so the reference must not be used afterwards.
    engine::Scene& LaunchWith(engine::SceneManager::Builder firstScene) {
        ListenerSingleton::InstallLaunchHook(eng);
        eng.scenes().Register("First", std::move(firstScene));
        eng.scenes().Register("Second", [](engine::Scene&) {});
        eng.scenes().LoadSceneNow("First");
        return *eng.scenes().active();
    }
};

TEST_F(SingletonTest, KeepsTheListenerTheFirstSceneAlreadyHas) {
    LaunchWith([](engine::Scene& s) {
        // The obsolete kind tells a kept listener from a created one, which would be a
        // ButtonsListenerBasic.
        s.CreateGameObject("Custom")->AddComponent<ExtendedButtons::ButtonsListenerBasicObsolete>();
    });

    auto listeners = eng.FindObjectsOfType<ButtonsListenerMono>();
    ASSERT_EQ(listeners.size(), 1u);
    EXPECT_EQ(ListenerSingleton::instance(), static_cast<IButtonsListener*>(listeners[0]));
    EXPECT_EQ(listeners[0]->gameObject().name, "Custom");
}

TEST_F(SingletonTest, CreatesANamedListenerInTheFirstSceneOnlyWhenItHasNone) {
    engine::Scene& first = LaunchWith([](engine::Scene&) {});

    // The name is spelled out instead of taken from SingletonObjectName, so a changed name fails
    // here.
    engine::GameObject* holder = eng.Find("ExtendedButtons.ButtonsListenerBasic (Singleton)");
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(&holder->scene(), &first) << "not kept across scene loads";
    auto* listener = holder->GetComponent<ButtonsListenerBasic>();
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(ListenerSingleton::instance(), static_cast<IButtonsListener*>(listener));

    ListenerSingleton::Startup(first);
    EXPECT_EQ(eng.FindObjectsOfType<ButtonsListenerMono>().size(), 1u) << "a known listener stops the start-up step";

    // The created listener goes with the first scene and none replaces it, so instance must return
    // null and not a pointer to the destroyed component.
    eng.scenes().LoadSceneNow("Second");
    EXPECT_EQ(eng.Find(ListenerSingleton::SingletonObjectName()), nullptr);
    EXPECT_TRUE(eng.FindObjectsOfType<ButtonsListenerMono>().empty()) << "the start-up step runs once per launch";
    EXPECT_EQ(ListenerSingleton::instance(), nullptr);
}

TEST_F(SingletonTest, TheCreatedListenerDrivesTheFirstScenesButtons) {
    engine::Screen::SetVirtual(1080, 1920, 420);
    auto& input = engine::InputSystem::Install(eng).UseSource<engine::InjectedInput>();
    engine::Physics::Install(eng);
    int clicks = 0;
    // The scene has a camera and a cube but no listener, so a click can only arrive through the
    // one the start-up step creates.
    LaunchWith([&clicks](engine::Scene& s) {
        engine::GameObject* cam = s.CreateGameObject("Camera");
        cam->tag = "MainCamera";
        cam->AddComponent<engine::Camera>();
        engine::GameObject* cube = s.CreateGameObject("Cube");
        cube->transform.localPosition = {0, 0, 10};
        cube->AddComponent<engine::BoxCollider>();
        cube->AddComponent<ExtendedButtons::Button3D>()->onClick->AddListener([&clicks] { ++clicks; });
    });
    // Half of the 1080 x 1920 screen set above.
    const engine::Vec2 centre{540, 960};  // the camera looks straight at the cube

    input.PointerDown(centre);
    eng.Step();
    input.PointerUp(centre);
    eng.Step();

    EXPECT_EQ(clicks, 1);
    // The virtual screen is static state shared with later tests. The check above is an EXPECT, so
    // this line runs even when it fails.
    engine::Screen::Reset();
}

}  // namespace
