/*
 * Checks a 3D button on its own, with no listener component and no pointer input. The first test
 * follows the eight events through the button's life: empty before it wakes, present afterwards,
 * and kept with their listeners when Init runs again. The second looks at what waking logs with
 * and without a collider on the object.
 */
#include "packages/ExtendedButtons/Assets/Scripts/Buttons/Button3D.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/log/Log.h"
#include "engine/physics/BoxCollider.h"
#include "engine/tests/TestScene.h"

#include <gtest/gtest.h>

#include <vector>

using ExtendedButtons::Button3D;
using ExtendedButtons::ButtonEvent;

namespace {

struct Button3DTest : enginetest::SceneFixture {
    static std::vector<ButtonEvent*> EventsOf(Button3D& b) {
        return {&b.onEnter, &b.onDown, &b.onUp, &b.onClick, &b.onExit, &b.onBeginDrag, &b.onDrag, &b.onEndDrag};
    }
};

TEST_F(Button3DTest, EventsExistOnceTheButtonWakesAndInitKeepsTheirListeners) {
    engine::GameObject* go = scene->CreateGameObject("Sleeper");
    go->AddComponent<engine::BoxCollider>();
    go->SetActive(false);
    // The object is already inactive here, which keeps the button from waking as it is added. On
    // an active object it wakes at once, as the collider test below relies on.
    auto* button = go->AddComponent<Button3D>();
    for (ButtonEvent* e : EventsOf(*button)) EXPECT_FALSE(e->has_value()) << "an unwoken button has no events yet";
    EXPECT_FALSE(button->isInitialized());
    EXPECT_TRUE(button->Interactable());

    go->SetActive(true);  // wakes the button
    ASSERT_TRUE(button->isInitialized());
    int heard = 0;
    for (ButtonEvent* e : EventsOf(*button)) {
        ASSERT_TRUE(e->has_value());
        (*e)->AddListener([&heard] { ++heard; });
    }

    button->Init();
    for (ButtonEvent* e : EventsOf(*button)) ExtendedButtons::Raise(*e);
    // Eight events with one listener each, raised once, give 8; an event replaced by the second
    // Init would lose its listener and lower the count.
    EXPECT_EQ(heard, 8) << "a second Init must not replace the events";
}

TEST_F(Button3DTest, WakingWithoutAColliderLogsAnErrorNamingTheObject) {
    struct Case {
        bool withCollider;
        bool expectError;
    };
    for (Case c : {Case{true, false}, Case{false, true}}) {
        // A new capture for each case, opened before the button is added, keeps one case's error
        // out of the other's check.
        engine::CaptureLog cap;
        engine::GameObject* go = scene->CreateGameObject(c.withCollider ? "Boxed" : "Bare");
        if (c.withCollider) go->AddComponent<engine::BoxCollider>();
        go->AddComponent<Button3D>();
        EXPECT_EQ(cap.Contains(engine::LogLevel::Error, "Button3D on '" + go->name + "'"), c.expectError) << go->name;
    }
}

}  // namespace
