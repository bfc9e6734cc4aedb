/*
 * Tests that the demo component changes a renderer's material while the pointer is on its 3D
 * button, and that it reports an object without a button. The fixture adds a real
 * ButtonsListenerBasic, so the scripted pointer steps reach the demo through the listener's own
 * events.
 */
#include "packages/ExtendedButtons/Assets/Demo/Button3DDemo.h"

#include "packages/ExtendedButtons/Assets/Scripts/Listeners/ButtonsListenerBasic.h"

#include "ButtonsTestWorld.h"

#include "engine/log/Log.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"

#include <gtest/gtest.h>

#include <memory>

using namespace buttonstest;
using ExtendedButtons::Button3D;
using ExtendedButtons::Button3DDemo;

namespace {

struct DemoTest : ::testing::Test {
    World world;
    std::shared_ptr<engine::Material> normal = engine::Material::Lit({0.5f, 0.5f, 0.5f, 1}, "Normal");
    std::shared_ptr<engine::Material> hover = engine::Material::Lit({1, 0.8f, 0.2f, 1}, "Hover");

    void SetUp() override { world.scene->CreateGameObject("Listener")->AddComponent<ExtendedButtons::ButtonsListenerBasic>(); }
};

TEST_F(DemoTest, SwapsTheMaterialOnEnterAndBackOnExit) {
    Button3D* button = world.AddButton("Cube", {0, 0, 10});
    auto* renderer = button->gameObject().AddComponent<engine::MeshRenderer>(nullptr, normal);
    auto* demo = button->gameObject().AddComponent<Button3DDemo>();
    demo->enterMaterial = hover;

    world.Run({{Act::Move}}, *button);
    EXPECT_EQ(renderer->material, hover);
    world.Run({{Act::Move, kOff}}, *button);
    EXPECT_EQ(renderer->material, normal);

    // Without the demo the button's events must no longer reach it.
    engine::Destroy(demo);
    world.Run({{Act::Hold, kOff}, {Act::Move}}, *button);
    EXPECT_EQ(renderer->material, normal);
    // Steps count from 0, so this enter belongs to the second step. Without this check, the
    // unchanged material could just mean that no enter was raised.
    EXPECT_EQ(world.log.back(), "1:enter") << "the button itself still works";
}

TEST_F(DemoTest, WithoutAButtonItLogsAnErrorNamingTheObject) {
    // Capturing starts before the object exists, so the error is caught whether it is logged when
    // the demo is added or during the frame that follows.
    engine::CaptureLog cap;
    engine::GameObject* go = world.scene->CreateGameObject("Plain");
    go->AddComponent<engine::MeshRenderer>(nullptr, normal);
    go->AddComponent<Button3DDemo>()->enterMaterial = hover;
    world.eng.Step();
    EXPECT_TRUE(cap.Contains(engine::LogLevel::Error, "Button3DDemo on 'Plain'"));
}

}  // namespace
