#pragma once
// A real window (under Xvfb in CI) with a GL renderer installed into a fresh engine, a main
// camera at the origin looking along +Z, and a UI frame. Tests skip when no display opens.
#include "engine/app/Engine.h"
#include "engine/camera/Camera.h"
#include "engine/camera/Screen.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/render/GlRenderer.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Meshes.h"
#include "engine/render/Window.h"
#include "engine/ui/UiDrawList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace rendertest {

/// The (hidden) window every render test draws into, opened on first use and kept for the
/// whole run (opening a GL window is the slow part). nullptr when there is no display; `why`
/// says why.
std::shared_ptr<engine::Window> SharedWindow(std::string* why = nullptr);

constexpr int kWidth = 320;
constexpr int kHeight = 240;

struct RenderFixture : ::testing::Test {
    std::shared_ptr<engine::Window> window;
    std::unique_ptr<engine::Engine> eng;
    engine::Scene* scene = nullptr;
    engine::GlRenderer* renderer = nullptr;
    engine::UiFrame* ui = nullptr;
    engine::Camera* camera = nullptr;
    engine::Vec4 background{0.2f, 0.4f, 0.6f, 1};

    void SetUp() override;
    void TearDown() override;

    /// A renderer object at a position with a scale and Euler rotation (degrees).
    engine::GameObject* Add(const std::shared_ptr<engine::Mesh>& mesh, const std::shared_ptr<engine::Material>& material,
                            engine::Vec3 position, engine::Vec3 scale = engine::Vec3(1), engine::Vec3 euler = engine::Vec3(0));
    /// Runs one engine frame (which renders) and reads the frame back.
    engine::PixelImage Frame();
};

/// True when two colours agree within `tolerance` on every channel.
bool Near(engine::Vec4 a, engine::Vec4 b, float tolerance = 2.5f / 255);
std::string Describe(engine::Vec4 c);

}  // namespace rendertest
