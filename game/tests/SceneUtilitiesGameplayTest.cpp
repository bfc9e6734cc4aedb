/*
 * Drives the game through injected input and a virtual screen, then checks that camera framing,
 * HUD layout, key bindings, popups and recording helpers work together in a played level. A test
 * calls SetUpGame first, sets the virtual screen where size matters, and only then calls
 * PlayLevel, so the level starts with that size in force. Objects are found by name through Find,
 * and Tap sends a pointer tap to the button's place on screen instead of calling the button
 * directly. Tests that loop over screens or setups close each round with their own TearDown.
 * NDEBUG decides which of the two debug option tests is built.
 */
#include "GameFixture.h"

#include "Core/Presenter/CanvasDeviceAdjust.h"
#include "Core/Presenter/DebugController.h"
#include "Core/Presenter/KeyToButton.h"
#include "Core/Presenter/MouseFollow.h"
#include "Core/Presenter/MouseTrigger.h"
#include "Core/Presenter/RotatingCursor.h"
#include "Core/Presenter/VideoRecorder.h"
#include "Scenes/GameplayScene.h"

#include "engine/camera/Camera.h"
#include "engine/core/Scene.h"
#include "engine/physics/Collider.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Button.h"
#include "engine/ui/Popup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIManager.h"

#include <filesystem>
#include <optional>
#include <string>

using namespace trayful;
using engine::GameObject;
using trayfultest::GameFixture;

namespace {

// Searches depth first and tests the root before its children, so a parent wins over a descendant
// of the same name. Active state is not looked at, which lets hidden objects be found too. Returns
// null when nothing matches.
GameObject* FindIn(GameObject& root, const std::string& name) {
    if (root.name == name) return &root;
    for (size_t i = 0; i < root.childCount(); ++i)
        if (GameObject* found = FindIn(*root.GetChild(i), name)) return found;
    return nullptr;
}

struct GameplayUtilitiesTest : GameFixture {
    /// The first object of that name in the active scene or, failing that, in the built popups.
    GameObject* Find(const std::string& name) const {
        for (auto& root : eng->scenes().active()->roots())
            if (GameObject* found = FindIn(*root, name)) return found;
        // Popups come second, so a name used both in the scene and in a popup resolves to the
        // scene's object.
        for (auto* popup : engine::UIManager::current()->builtPopups())
            if (GameObject* found = FindIn(popup->gameObject(), name)) return found;
        return nullptr;
    }
    // Null means either that no object has the name or that the first one found carries no Button;
    // a later object of the same name is not tried.
    engine::Button* ButtonNamed(const std::string& name) const {
        GameObject* go = Find(name);
        return go ? go->GetComponent<engine::Button>() : nullptr;
    }
    // With a popup name the button is searched in that popup alone, which settles names that occur
    // in several places. A failed assertion here leaves this helper only; the calling test runs on
    // with the failure recorded.
    void Tap(const std::string& button, const char* popup = nullptr) {
        engine::Button* b = popup ? engine::UIManager::current()->GetPopup(popup)->FindButton(button) : ButtonNamed(button);
        ASSERT_NE(b, nullptr) << button;
        ASSERT_TRUE(b->gameObject().activeInHierarchy()) << button;
        engine::Rect r = b->gameObject().GetComponent<engine::RectTransform>()->WorldRect();
        // Aims at the middle of the rectangle: one at (100, 200) sized 80 x 40 is tapped at (140,
        // 220).
        input->Tap({r.x + r.width / 2, r.y + r.height / 2});
        // The injected tap is handled by the frames that follow, so callers can check its result
        // as soon as this returns.
        eng->StepFrames(3);
    }
    // A popup that the manager does not return counts as not visible.
    bool PopupVisible(const char* name) const {
        engine::Popup* p = engine::UIManager::current()->GetPopup(name);
        return p && p->IsVisible();
    }
};

}  // namespace

TEST_F(GameplayUtilitiesTest, TheBoxReachesJustPastBothScreenEdgesOnEveryAspect) {
    struct Screen {
        int width, height;
    };
    for (Screen s : {Screen{1080, 1920}, Screen{1440, 1920}, Screen{1080, 2400}}) {
        SetUpGame();
        // The size must be set before PlayLevel, and each size gets a fresh game, so no framing
        // carries over from the previous one.
        engine::Screen::SetVirtual(s.width, s.height, 420);
        ASSERT_NE(PlayLevel(0), nullptr);
        engine::Camera* camera = engine::Camera::main();
        ASSERT_NE(camera, nullptr);
        // The side walls' inner faces along the box's front top edge, the part nearest the camera.
        float left = Find("Left")->GetComponent<engine::Collider>()->bounds().max().x;
        // The inner face is the one toward the middle of the box: the largest x of the left wall,
        // the smallest x of the right wall.
        float right = Find("Right")->GetComponent<engine::Collider>()->bounds().min().x;
        const float y = GameplayLayout::kBoxHeight, z = -GameplayLayout::kBoxHalfZ;
        float leftOnScreen = camera->WorldToScreenPoint({left, y, z}).x;
        float rightOnScreen = camera->WorldToScreenPoint({right, y, z}).x;
        std::string where = std::to_string(s.width) + "x" + std::to_string(s.height);
        // Each wall face must lie off screen by less than 40 pixels. At a width of 1080 the left
        // one falls between -40 and 0 and the right one between 1080 and 1120, so the walls stay
        // out of view while hardly any of the box is cut off.
        EXPECT_LT(leftOnScreen, 0) << where;
        EXPECT_GT(leftOnScreen, -40) << where;
        EXPECT_GT(rightOnScreen, s.width) << where;
        EXPECT_LT(rightOnScreen, s.width + 40) << where;
        TearDown();
    }
}

TEST_F(GameplayUtilitiesTest, TheTrayFitsTheSafeAreaOnEveryAspect) {
    struct Case {
        int width, height;
        engine::Rect safe;  // zero width: the whole screen
    };
    const Case cases[] = {
        {1080, 2520, {}}, {1080, 2400, {}}, {1080, 1920, {}}, {1440, 1920, {}}, {1920, 1440, {}}, {1920, 1080, {}},
        {1080, 2400, {90, 0, 930, 2400}},  // a notch on the left in landscape-style insets
    };
    for (const Case& c : cases) {
        SetUpGame();
        std::optional<engine::Rect> safe;
        // An empty optional stands for the whole screen; only the last case passes a rectangle of
        // its own.
        if (c.safe.width > 0) safe = c.safe;
        engine::Screen::SetVirtual(c.width, c.height, 420, safe);
        ASSERT_NE(PlayLevel(0), nullptr);
        engine::Camera* camera = engine::Camera::main();
        ASSERT_NE(camera, nullptr);
        // Read back from Screen, so cases with and without an explicit safe area share the same
        // checks below.
        const engine::Rect area = engine::Screen::safeArea();
        GameObject* plate = Find("Tray")->FindChild("Plate");
        // Half the world scale is the half extent because the plate is treated as a cube of side 1
        // around its position.
        const engine::Vec3 centre = plate->transform.position(), half = plate->transform.lossyScale() * 0.5f;
        float lowest = 1e9f;
        std::string where = std::to_string(c.width) + "x" + std::to_string(c.height);
        for (int corner = 0; corner < 8; ++corner) {
            // Each bit of the corner number picks the sign on one axis. Corner 5 is binary 101,
            // which gives +x, -y, +z.
            engine::Vec3 at = centre + engine::Vec3(corner & 1 ? half.x : -half.x, corner & 2 ? half.y : -half.y,
                                                    corner & 4 ? half.z : -half.z);
            engine::Vec3 p = camera->WorldToScreenPoint(at);
            // Sideways the limit is the safe area: with the notch, x must stay from 90 to 90 + 930
            // = 1020. Vertically the whole screen height is allowed.
            EXPECT_GE(p.x, area.x) << where << " corner " << corner;
            EXPECT_LE(p.x, area.x + area.width) << where << " corner " << corner;
            EXPECT_GE(p.y, 0) << where;
            EXPECT_LE(p.y, c.height) << where;
            // Screen y grows upward, so the smallest value is the corner closest to the booster
            // bar.
            lowest = std::min(lowest, p.y);
        }
        // The tray stands clear of the booster bar below it.
        engine::Rect bar = Find("Boosters")->GetComponent<engine::RectTransform>()->WorldRect();
        EXPECT_GT(lowest, bar.y + bar.height) << where;
        TearDown();
    }
}

TEST_F(GameplayUtilitiesTest, HudContentKeepsToTheSafeArea) {
    SetUpGame();
    engine::Screen::SetVirtual(1080, 1920, 420, engine::Rect{0, 100, 1080, 1720});
    ASSERT_NE(PlayLevel(0), nullptr);
    GameObject* safe = Find("Safe area");
    ASSERT_NE(safe, nullptr);
    EXPECT_NE(safe->GetComponent<CanvasDeviceAdjust>(), nullptr);
    EXPECT_EQ(safe->parent()->tag, "HUDTop");
    // Walks up the parents and accepts the safe area object itself. A null argument gives false,
    // so a name that Find does not know fails the expectation instead of crashing.
    auto inside = [safe](GameObject* g) {
        for (; g; g = g->parent())
            if (g == safe) return true;
        return false;
    };
    for (const char* name : {"Top bar", "Settings button", "Timer", "Boosters", "Fan", "MenuButton"})
        EXPECT_TRUE(inside(Find(name))) << name;
    // The bars keep their authored 40-unit distance from the safe area's edges (canvas scale 1).
    engine::Rect top = Find("Top bar")->GetComponent<engine::RectTransform>()->WorldRect();
    engine::Rect bar = Find("Boosters")->GetComponent<engine::RectTransform>()->WorldRect();
    // The safe area ends at 100 + 1720 = 1820, so the top bar's upper edge belongs at 1780 and the
    // booster bar's lower edge at 140.
    EXPECT_NEAR(top.y + top.height, 1820 - 40, 0.01f);
    EXPECT_NEAR(bar.y, 100 + 40, 0.01f);
}

TEST_F(GameplayUtilitiesTest, HudButtonsAreBoundToTheirKeys) {
    SetUpGame();
    ASSERT_NE(PlayLevel(0), nullptr);
    struct Binding {
        const char* button;
        engine::KeyCode key;
    };
    const Binding bindings[] = {
        {"Fan", engine::KeyCode::Alpha1},    {"Freeze", engine::KeyCode::Alpha2},
        {"Magnet", engine::KeyCode::Alpha3}, {"Undo", engine::KeyCode::Alpha4},
        {"MenuButton", engine::KeyCode::M},  {"Settings button", engine::KeyCode::P},
    };
    for (const Binding& b : bindings) {
        engine::Button* button = ButtonNamed(b.button);
        ASSERT_NE(button, nullptr) << b.button;
        auto* key = button->gameObject().GetComponent<KeyToButton>();
        ASSERT_NE(key, nullptr) << b.button;
        EXPECT_EQ(key->keycode, b.key) << b.button;
        // The component must have resolved to this very Button, not merely carry the right key.
        EXPECT_EQ(key->button(), button) << b.button;
    }
    // A held key clicks its button once a frame, so the key is down for a single step to give a
    // single click.
    input->Press(engine::KeyCode::P);
    eng->Step();
    input->Release(engine::KeyCode::P);
    eng->Step();
    EXPECT_TRUE(PopupVisible("PopupSettings")) << "P opens the settings";
}

TEST_F(GameplayUtilitiesTest, TheMenuButtonLeadsBackToTheLevelSelect) {
    SetUpGame();
    ASSERT_NE(PlayLevel(3), nullptr);
    Tap("MenuButton");
    EXPECT_EQ(eng->scenes().active()->name(), kMenuScene);
    EXPECT_NE(Find("Level1"), nullptr);
    // Level 3 was played, and its index must survive the way back to the menu.
    EXPECT_EQ(LevelController::Instance()->_currentLevelIndex, 3) << "going back selects nothing";
    EXPECT_EQ(Signals().back(), "GoToMainMenu");
}

#ifndef NDEBUG
TEST_F(GameplayUtilitiesTest, DebugOptionsAreReachedFromTheSettingsAndWork) {
    SetUpGame();
    ASSERT_NE(PlayLevel(0), nullptr);
    Tap("Settings button");
    ASSERT_TRUE(PopupVisible("PopupSettings"));
    Tap("Debug");
    EXPECT_FALSE(PopupVisible("PopupSettings"));
    ASSERT_TRUE(PopupVisible("DebugOptions"));

    auto* dc = eng->FindObjectOfType<DebugController>();
    ASSERT_NE(dc, nullptr);
    auto* background = Find("BackgroundPanel")->GetComponent<engine::MeshRenderer>();
    Tap("CromaBackground");
    // Materials are compared by pointer: the renderer must hold the controller's own material
    // object, not one that looks alike.
    EXPECT_EQ(background->material, dc->cromaMaterial);
    Tap("NormalBackground");
    EXPECT_EQ(background->material, dc->normalMaterial);
    Tap("HideHud");
    EXPECT_FALSE(Find("HUD")->activeSelf());
    Tap("ShowHud");
    EXPECT_TRUE(Find("HUD")->activeSelf());
    EXPECT_TRUE(PopupVisible("DebugOptions")) << "the switches keep the popup open";
    // The popup is named because a plain lookup would take the first object called "Close" in the
    // scene or in another built popup.
    Tap("Close", "DebugOptions");
    EXPECT_FALSE(PopupVisible("DebugOptions"));
}
#else
// Checks both ends: the settings popup offers no way in, and no controller exists in the level.
TEST_F(GameplayUtilitiesTest, ReleaseBuildsHaveNoDebugOptions) {
    SetUpGame();
    ASSERT_NE(PlayLevel(0), nullptr);
    EXPECT_EQ(engine::UIManager::current()->GetPopup("PopupSettings")->FindButton("Debug"), nullptr);
    EXPECT_EQ(eng->FindObjectOfType<DebugController>(), nullptr);
}
#endif

TEST_F(GameplayUtilitiesTest, RecordingAidsAppearOnlyWhenSwitchedOn) {
    const std::string folder = (std::filesystem::temp_directory_path() / "trayful-recording-aids-test").string();
    struct Case {
        const char* name;
        bool rotatingCursor;
        std::string recordFolder;
    };
    const Case cases[] = {{"default", false, ""}, {"--rotating-cursor", true, ""}, {"--record", false, folder}};
    for (const Case& c : cases) {
        GameSetup setup;
        setup.rotatingCursor = c.rotatingCursor;
        setup.recordFolder = c.recordFolder;
        SetUpGame(setup);
        for (const char* scene : {kMenuScene, kGameplayScene}) {
            // The menu round loads nothing and checks the scene that SetUpGame leaves active; the
            // second round then enters the level.
            if (std::string(scene) == kGameplayScene) { ASSERT_NE(PlayLevel(0), nullptr); }
            std::string where = std::string(c.name) + " in " + scene;
            EXPECT_EQ(eng->FindObjectOfType<RotatingCursor>() != nullptr, c.rotatingCursor) << where;
            EXPECT_EQ(eng->FindObjectOfType<VideoRecorder>() != nullptr, !c.recordFolder.empty()) << where;
        }
        // Looked up after the loop, so the trail is checked in the gameplay scene alone.
        bool trail = eng->FindObjectOfType<MouseFollow>() != nullptr;
        EXPECT_EQ(trail, !c.recordFolder.empty()) << c.name;
        if (trail) { EXPECT_NE(eng->FindObjectOfType<MouseFollow>()->gameObject().GetComponent<MouseTrigger>(), nullptr); }
        TearDown();
    }
    // Runs after the last TearDown; remove_all accepts a folder that does not exist.
    std::filesystem::remove_all(folder);
}
