/*
 * Tests small scene components one at a time in an engine that holds a single empty scene, without
 * loading the game. UtilityScene builds the engine, puts an injected input source in place and
 * offers helpers for a camera and a button. A test then sets the virtual screen, creates objects,
 * fills in the component's fields and steps frames, because the components do most of their work
 * during a step. Results are read from transforms, anchors, materials, the log or the UI draw
 * list. CursorTest extends the fixture with a cursor whose textures identify its draw command.
 * Tests with several cases destroy their objects and step once more before the next case.
 */
#include "Core/Presenter/Boundrycubeposition.h"
#include "Core/Presenter/CanvasDeviceAdjust.h"
#include "Core/Presenter/DebugController.h"
#include "Core/Presenter/KeyToButton.h"
#include "Core/Presenter/MouseFollow.h"
#include "Core/Presenter/RotatingCursor.h"
#include "Core/Presenter/VideoRecorder.h"

#include "engine/app/Engine.h"
#include "engine/services/Services.h"
#include "engine/camera/Camera.h"
#include "engine/camera/Screen.h"
#include "engine/core/Scene.h"
#include "engine/input/InjectedInput.h"
#include "engine/input/InputSystem.h"
#include "engine/log/Log.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Meshes.h"
#include "engine/render/Texture.h"
#include "engine/ui/Button.h"
#include "engine/ui/ColorPicker.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/UiWidgets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

using namespace trayful;
using engine::GameObject;
using engine::Vec2;
using engine::Vec3;

namespace {

/// A headless engine with the standard services, injected input and one empty scene.
struct UtilityScene : ::testing::Test {
    // Owns the scene and the input system, so the two raw pointers below are borrowed and dangle
    // once this is reset.
    std::unique_ptr<engine::Engine> eng;
    engine::InjectedInput* input = nullptr;
    engine::Scene* scene = nullptr;

    // The order matters: the input system can be found only after the services are installed, and
    // the active scene exists only after loading. Screen is reset first because its settings are
    // static and outlive an engine.
    void SetUp() override {
        engine::Screen::Reset();
        eng = std::make_unique<engine::Engine>();
        engine::InstallServices(*eng);
        auto source = std::make_unique<engine::InjectedInput>();
        // The raw pointer is taken before the move, since the unique_ptr is empty afterwards and
        // the input system then owns the source.
        input = source.get();
        engine::InputSystem::Find()->SetSource(std::move(source));
        eng->scenes().Register("Test", [](engine::Scene&) {});
        eng->scenes().LoadSceneNow("Test");
        scene = eng->scenes().active();
    }
    void TearDown() override {
        eng.reset();
        // Keeps one test's virtual size and safe area from reaching the next test.
        engine::Screen::Reset();
    }
    // Orthographic size and field of view keep their defaults; a test that depends on them sets
    // them on the returned camera. The camera belongs to the scene.
    engine::Camera* MainCamera(bool orthographic, Vec3 position, Vec3 euler = {0, 0, 0}) {
        GameObject* go = scene->CreateGameObject("Main Camera");
        go->tag = "MainCamera";
        go->transform.localPosition = position;
        go->transform.SetEulerAngles(euler);
        auto* camera = go->AddComponent<engine::Camera>();
        camera->orthographic = orthographic;
        return camera;
    }
    // Every call creates a new canvas with the button directly below it, so destroying the
    // button's parent removes both.
    engine::Button* Button() {
        GameObject* canvas = engine::UiWidgets::CreateCanvas(*scene, "Canvas");
        return engine::UiWidgets::CreateButton(*canvas, "Button", "B");
    }
};

}  // namespace

TEST_F(UtilityScene, AHeldKeyClicksItsButtonOnceAFrameWhileTheButtonTakesTaps) {
    struct Case {
        bool interactable;
        int clicks;
    };
    for (Case c : {Case{true, 10}, Case{false, 0}}) {
        engine::Button* button = Button();
        button->SetInteractable(c.interactable);
        button->gameObject().AddComponent<KeyToButton>()->keycode = engine::KeyCode::Alpha1;
        int clicks = 0;
        button->onClick.AddListener([&] { ++clicks; });
        // One frame passes before the key goes down, so the counted frames begin with the
        // component already in the running scene.
        eng->Step();
        input->Press(engine::KeyCode::Alpha1);
        // Ten held frames must give ten clicks, not one for the press. The five frames after the
        // release must add none.
        eng->StepFrames(10);
        input->Release(engine::KeyCode::Alpha1);
        eng->StepFrames(5);
        EXPECT_EQ(clicks, c.clicks) << (c.interactable ? "interactable" : "not interactable");
        // The listener refers to this round's local counter, so the button must go before the next
        // round starts.
        engine::Destroy(button->gameObject().parent());
        eng->Step();
    }
}

TEST_F(UtilityScene, BoxWidthIsTheCameraViewWidthPlusTheMargin) {
    struct Case {
        const char* name;
        bool orthographic;
        float fieldOfView;
        Vec3 cubeAt;
        float expected;
    };
    // Aspect 0.5. Orthographic: 2 x 5 x 0.5 + 0.17. Perspective, 90 degrees, 10 units ahead:
    // the view is 20 high there, so 2 x 10 x 0.5 + 0.17.
    const Case cases[] = {
        {"orthographic", true, 60, {0, 0, 0}, 5.17f},
        {"perspective", false, 90, {1, 2, 10}, 10.17f},
    };
    engine::Screen::SetVirtual(1000, 2000, 420);
    for (const Case& c : cases) {
        engine::Camera* camera = MainCamera(c.orthographic, {0, 0, 0});
        camera->orthographicSize = 5;
        camera->fieldOfView = c.fieldOfView;
        GameObject* cube = scene->CreateGameObject("Cube");
        // The perspective cube is off the view axis on purpose: its depth is 10, but its straight
        // distance is about 10.25. Using the distance would give a width of about 10.42 instead of
        // 10.17.
        cube->transform.localPosition = c.cubeAt;
        cube->transform.localScale = {1, 2, 3};
        auto* fit = cube->AddComponent<Boundrycubeposition>();
        fit->mainCamera = camera;
        fit->cube = cube;
        eng->Step();
        EXPECT_NEAR(cube->transform.localScale.x, c.expected, 1e-4f) << c.name;
        // Only x is fitted; height and depth must keep their authored scale exactly.
        EXPECT_EQ(cube->transform.localScale.y, 2) << c.name;
        EXPECT_EQ(cube->transform.localScale.z, 3) << c.name;
        // The width is a double but must equal the float that was stored in the scale, widened. A
        // value such as 5.17 computed in double would fail this exact comparison.
        EXPECT_EQ(fit->width, static_cast<double>(cube->transform.localScale.x)) << c.name;
        engine::Destroy(&camera->gameObject());
        engine::Destroy(cube);
        eng->Step();
    }
}

TEST_F(UtilityScene, SafeAreaBecomesTheAnchorsAndOffsetsStay) {
    engine::Screen::SetVirtual(1080, 1920, 420, engine::Rect{0, 100, 1080, 1720});
    GameObject* canvas = engine::UiWidgets::CreateCanvas(*scene, "HUD");
    GameObject* panel = engine::UiWidgets::CreateElement(*canvas, "Panel");
    auto& rect = engine::UiWidgets::RectOf(*panel);
    // Four different numbers, so a swapped or mirrored offset would show.
    rect.SetOffsets({10, 20}, {-30, -40});
    panel->AddComponent<CanvasDeviceAdjust>();
    eng->Step();
    EXPECT_NEAR(rect.anchorMin.x, 0, 5e-5f);
    // Anchors are fractions of the screen: 100 / 1920 is about 0.0521 at the bottom and (100 +
    // 1720) / 1920 about 0.9479 at the top. The safe area spans the full width, so x runs from 0
    // to 1.
    EXPECT_NEAR(rect.anchorMin.y, 0.0521f, 5e-5f);
    EXPECT_NEAR(rect.anchorMax.x, 1, 5e-5f);
    EXPECT_NEAR(rect.anchorMax.y, 0.9479f, 5e-5f);
    EXPECT_EQ(rect.offsetMin(), Vec2(10, 20));
    EXPECT_EQ(rect.offsetMax(), Vec2(-30, -40));
}

TEST_F(UtilityScene, WrappedContentKeepsClearOfTheUnsafeEdges) {
    engine::Screen::SetVirtual(1080, 1920, 420, engine::Rect{0, 100, 1080, 1720});
    GameObject* canvas = engine::UiWidgets::CreateCanvas(*scene, "HUD");
    GameObject* top = engine::UiWidgets::CreateElement(*canvas, "Top");
    engine::UiWidgets::RectOf(*top).Place({0.5f, 1}, {0, 0}, {200, 100});
    GameObject* bottom = engine::UiWidgets::CreateElement(*canvas, "Bottom");
    engine::UiWidgets::RectOf(*bottom).Place({0.5f, 0}, {0, 0}, {200, 100});
    // Called after the children exist, because it moves the canvas's present content below the new
    // safe area object. Their order must survive the move.
    GameObject& safe = CanvasDeviceAdjust::WrapContent(*canvas);
    eng->Step();
    ASSERT_EQ(safe.childCount(), 2u);
    EXPECT_EQ(safe.GetChild(0), top);
    EXPECT_EQ(safe.GetChild(1), bottom);
    engine::Rect t = top->GetComponent<engine::RectTransform>()->WorldRect();
    engine::Rect b = bottom->GetComponent<engine::RectTransform>()->WorldRect();
    // The safe area spans y from 100 to 1820. Without the wrapper the two elements would touch the
    // canvas edges at 1920 and 0.
    EXPECT_NEAR(t.y + t.height, 1820, 0.01f) << "the top edge sits under the notch";
    EXPECT_NEAR(b.y, 100, 0.01f) << "the bottom edge sits above the rounded corners";
}

TEST_F(UtilityScene, MouseFollowCoversItsFractionOfTheWayEachFrame) {
    struct Case {
        float moveSpeed;
        int frames;
        float fraction;  // of the way from the start to the pointer's world point
    };
    // The speed is a fraction of the remaining way per frame, limited to 0..1: 1.5 arrives at once
    // and -1 never moves. At 0.5 the first frame covers half and the second half of the rest, 0.5
    // + 0.25 = 0.75.
    const Case cases[] = {{1.5f, 1, 1}, {-1, 3, 0}, {0.5f, 2, 0.75f}};
    engine::Screen::SetVirtual(1000, 1000, 420);
    engine::Camera* camera = MainCamera(true, {0, 0, -10});
    camera->orthographicSize = 5;
    input->SetPointer({750, 500});
    const Vec3 target{2.5f, 0, -10};  // a quarter of the 10-unit view right of centre, at the camera
    for (const Case& c : cases) {
        GameObject* go = scene->CreateGameObject("Follower");
        const Vec3 start{-1, 2, 4};
        go->transform.localPosition = start;
        go->AddComponent<MouseFollow>()->moveSpeed = c.moveSpeed;
        eng->StepFrames(c.frames);
        // For 0.75 this gives (1.625, 0.5, -6.5). Depth is followed as well, down to the camera's
        // own plane.
        Vec3 expected = start + c.fraction * (target - start);
        EXPECT_NEAR(glm::length(go->transform.position() - expected), 0, 1e-4f) << "moveSpeed " << c.moveSpeed;
        engine::Destroy(go);
        eng->Step();
    }
}

namespace {

struct CursorTest : UtilityScene {
    RotatingCursor* cursor = nullptr;
    // The two pictures have the same size and are told apart by texture pointer, so both must stay
    // separate objects.
    std::shared_ptr<engine::Texture> normal = engine::Texture::Solid(20, 30, {1, 1, 1, 1});
    std::shared_ptr<engine::Texture> pressed = engine::Texture::Solid(20, 30, {1, 0, 0, 1});

    void Make(Vec2 pointer) {
        engine::Screen::SetVirtual(1000, 1000, 420);
        input->SetPointer(pointer);
        // A frame runs with the pointer in place before the cursor exists, so its first draw does
        // not take the jump to the start position for movement.
        eng->Step();
        cursor = scene->CreateGameObject("Cursor")->AddComponent<RotatingCursor>();
        // All fields are filled before the next step, which makes the cursor's first draw.
        cursor->normalCursorTexture = normal;
        cursor->selectedCursorTexture = pressed;
        cursor->canRotate = true;
        cursor->pixelsHotSpot = {5, 2};
        eng->Step();
    }
    /// The cursor's draw of the last frame (null when it drew nothing).
    const engine::UiDrawCommand* Drawn() const {
        const engine::UiDrawCommand* found = nullptr;
        // The last match wins. The result points into the current draw list, so fetch it again
        // after each step instead of keeping it.
        for (const auto& c : engine::UiSystem::Find()->drawList().commands())
            if (c.texture == normal || c.texture == pressed) found = &c;
        return found;
    }
};

}  // namespace

TEST_F(CursorTest, TurnsTowardTheMovementAtMostTenDegreesADraw) {
    Make({500, 500});
    Vec2 at{500, 500};
    input->SetPointer(at += Vec2(40, 0));  // moving right: the direction the angle starts at
    eng->Step();
    EXPECT_FLOAT_EQ(cursor->angle, 0);
    // Then down the screen (90 degrees in the cursor's top-down frame). Smoothness 0.8 asks for a
    // fifth of the remaining turn, but never more than 10 degrees at once.
    const float expected[] = {10, 20, 30, 40, 50, 58, 64.4f, 69.52f};
    // From 0 a fifth of the remaining 90 degrees would be 18, so the limit of 10 applies until 50.
    // From there a fifth of 40 is 8, giving 58, then 6.4 gives 64.4 and 5.12 gives 69.52.
    for (float angle : expected) {
        input->SetPointer(at += Vec2(0, -40));
        eng->Step();
        EXPECT_NEAR(cursor->angle, angle, 1e-3f);
        const engine::UiDrawCommand* c = Drawn();
        ASSERT_NE(c, nullptr);
        // The picture carries a fixed quarter turn on top of the angle, and the draw command
        // counts clockwise as negative: an angle of 10 is drawn at -100.
        EXPECT_NEAR(c->rotationDegrees, -(90 + angle), 1e-3f) << "clockwise on screen, about the pointer";
        EXPECT_EQ(c->pivot, at);
    }
}

TEST_F(CursorTest, FirstDrawSeesNoMovementAndThePictureSitsOnItsHotSpot) {
    Make({300, 200});
    EXPECT_FLOAT_EQ(cursor->angle, 0) << "a pointer that has not moved does not turn the picture";
    const engine::UiDrawCommand* c = Drawn();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->texture, normal);
    // Top-left corner 5 px left of and 2 px above the pointer; 20 x 30 pixels.
    EXPECT_EQ(c->rect, (engine::Rect{295, 200 + 2 - 30, 20, 30}));
    input->PointerDown();
    // No release follows, so the pointer is still held when this frame is drawn.
    eng->Step();
    ASSERT_NE(Drawn(), nullptr);
    EXPECT_EQ(Drawn()->texture, pressed) << "the pressed picture while the pointer is held";
}

TEST_F(UtilityScene, RecorderMarksThePointerJustInFrontOfTheCamera) {
    struct Case {
        const char* name;
        bool orthographic;
        Vec3 euler;
    };
    const Case cases[] = {{"orthographic", true, {0, 0, 0}}, {"tilted perspective", false, {50, 0, 0}}};
    engine::Screen::SetVirtual(1000, 1000, 420);
    for (const Case& c : cases) {
        engine::Camera* camera = MainCamera(c.orthographic, {0, 3, -10}, c.euler);
        // Off centre on both axes, so a marker that merely sits in front of the camera would fail.
        input->SetPointer({750, 400});
        GameObject* go = scene->CreateGameObject("Marker");
        go->AddComponent<VideoRecorder>();  // not enabled: it still follows the pointer
        eng->Step();
        Vec3 seen = camera->WorldToScreenPoint(go->transform.position());
        EXPECT_NEAR(seen.x, 750, 0.01f) << c.name;
        EXPECT_NEAR(seen.y, 400, 0.01f) << c.name;
        // The z of a screen point is its depth along the view direction, so the marker lies on the
        // near plane even when the camera is tilted.
        EXPECT_NEAR(seen.z, camera->nearClipPlane, 1e-4f) << c.name;
        // World z shows the depth directly only for the camera that looks straight along z.
        if (c.orthographic) { EXPECT_NEAR(go->transform.position().z, -10 + camera->nearClipPlane, 1e-4f); }
        engine::Destroy(&camera->gameObject());
        engine::Destroy(go);
        eng->Step();
    }
}

TEST_F(UtilityScene, RecorderStopsWithOneErrorWhenTheRendererKeepsNoPixels) {
    MainCamera(false, {0, 0, -10});
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "trayful-recorder-test";
    // Clears what an earlier run may have left, so finding the folder later proves that the
    // recorder made it.
    std::filesystem::remove_all(folder);
    // Must exist before the frames run, or the error would be logged without being captured.
    engine::CaptureLog log;
    auto* recorder = scene->CreateGameObject("Recorder")->AddComponent<VideoRecorder>();
    recorder->isEnabled = true;
    recorder->recordFolder = folder.string();
    eng->StepFrames(5);
    EXPECT_TRUE(std::filesystem::is_directory(folder)) << "the folder is made";
    EXPECT_EQ(recorder->framesWritten(), 0);
    EXPECT_FALSE(recorder->recording());
    // Five frames ran but there is one error: the first failure ends the recording, and later
    // frames do not try again.
    EXPECT_EQ(log.Messages(engine::LogLevel::Error).size(), 1u);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "VideoRecorder: recording stopped"));
    std::filesystem::remove_all(folder);
}

TEST_F(UtilityScene, DebugControllerSwapsTheBackgroundTintsItAndHidesTheHud) {
    GameObject* panel = scene->CreateGameObject("Background");
    // The controller finds the panel and the HUD by these tags, not by object name or an assigned
    // field.
    panel->tag = DebugController::kBackgroundPanelTag;
    auto normal = engine::Material::Unlit({0.5f, 0.6f, 0.9f, 1});
    auto* renderer = panel->AddComponent<engine::MeshRenderer>(engine::Meshes::Cube(), normal);
    GameObject* hud = engine::UiWidgets::CreateCanvas(*scene, "HUD");
    hud->tag = DebugController::kTopHudTag;
    auto* picker = engine::UiWidgets::CreateElement(*hud, "Picker")->AddComponent<engine::ColorPicker>();

    auto* dc = scene->CreateGameObject("Debug")->AddComponent<DebugController>();
    dc->normalMaterial = normal;
    dc->cromaMaterial = engine::Material::Unlit({0, 1, 0, 1});
    dc->colorPaletteController = picker;
    // No frame is stepped in this test; both lookups must already work right after the component
    // is added.
    ASSERT_EQ(dc->panel(), panel);
    ASSERT_EQ(dc->topHud(), hud);

    dc->SetCromaBackground();
    EXPECT_EQ(renderer->material, dc->cromaMaterial);
    ASSERT_TRUE(picker->Select(2));
    // Selecting a colour changes nothing by itself; this call copies it into the chroma material.
    // The renderer shares that material, so the background is tinted without being assigned again.
    dc->SetMaterialColor();
    EXPECT_EQ(dc->cromaMaterial->color, picker->palette[2]);
    dc->SetNormalBackground();
    EXPECT_EQ(renderer->material, normal);
    dc->DeactivateTopHud();
    EXPECT_FALSE(hud->activeSelf());
    // The controller must still reach the HUD while it is inactive, or it could not bring it back.
    dc->ActivateTopHud();
    EXPECT_TRUE(hud->activeSelf());
}
