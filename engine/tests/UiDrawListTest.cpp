/*
 * Checks the list of draw commands the UI produces each frame: which elements appear, in what
 * order, and with what rectangle, tint, rotation and text. The tests build canvases and widgets,
 * step the engine and read the commands from the frame service. Canvases come first, by sorting
 * order and with parents ahead of their children, and immediate draws from OnGUI follow. One test
 * asks for the root canvases directly, without stepping.
 */
#include "engine/camera/Screen.h"
#include "engine/core/Scene.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Gui.h"
#include "engine/ui/IGuiDrawer.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/UiWidgets.h"
#include "TestScene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

/// Draws one rotated quad and one plain quad each frame, the way a spinner overlay does.
class SpinnerOverlay : public Component, public IGuiDrawer {
    ENGINE_COMPONENT(SpinnerOverlay)
public:
    int calls = 0;
    void OnGUI() override {
        ++calls;
        // The pivot {25, 40} is the centre of the quad: 10 + 30 / 2 and 20 + 40 / 2.
        Gui::DrawTexture({10, 20, 30, 40}, nullptr, 45, {25, 40}, {1, 0, 0, 1});
        Gui::DrawTexture({50, 60, 70, 80}, nullptr);
    }
};

struct UiDrawFixture : enginetest::SceneFixture {
    GameObject* canvas = nullptr;
    void SetUp() override {
        SceneFixture::SetUp();
        Screen::SetVirtual(1080, 1920, 420);
        UiSystem::Install(eng);
        canvas = UiWidgets::CreateCanvas(*scene, "Canvas");
    }
    void TearDown() override { Screen::Reset(); }

    // Refers to the live list, which a step rebuilds; fetch it again after stepping rather than
    // keeping references to its commands.
    const std::vector<UiDrawCommand>& Commands() { return eng.FindService<UiFrame>()->list().commands(); }
    /// Colours' red channels in drawing order identify the images.
    std::vector<float> RedsDrawn() {
        std::vector<float> out;
        for (auto& c : Commands())
            if (c.kind == UiDrawCommand::Kind::Rect) out.push_back(c.color.x);
        return out;
    }
};

TEST_F(UiDrawFixture, TheListDrawsParentsBeforeChildrenAndCanvasesBySortingOrder) {
    GameObject* front = UiWidgets::CreateCanvas(*scene, "Front", 10);
    UiWidgets::CreateImage(*front, "FrontImage", {0.9f, 0, 0, 1});
    Image* parent = UiWidgets::CreateImage(*canvas, "Parent", {0.1f, 0, 0, 1});
    UiWidgets::CreateImage(parent->gameObject(), "Child", {0.2f, 0, 0, 1});
    UiWidgets::CreateImage(*canvas, "Sibling", {0.3f, 0, 0, 1});
    UiWidgets::CreateImage(*canvas, "Hidden", {0.4f, 0, 0, 1})->gameObject().SetActive(false);
    // Active but fully transparent: it gives no command at all.
    UiWidgets::CreateImage(*canvas, "Invisible", {0.5f, 0, 0, 0});
    eng.Step();
    EXPECT_EQ(RedsDrawn(), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.9f}));

    // Sorting order is read anew for the next frame, so going from 10 to -1 takes the front canvas
    // from last place to first.
    front->GetComponent<Canvas>()->sortingOrder = -1;
    eng.Step();
    EXPECT_EQ(RedsDrawn(), (std::vector<float>{0.9f, 0.1f, 0.2f, 0.3f}));
}

TEST_F(UiDrawFixture, CommandsCarryTheRectangleTintAndScaledText) {
    // Half the size the canvas was created at, so its scale becomes 0.5.
    Screen::SetVirtual(540, 960, 420);
    Button* b = UiWidgets::CreateButton(*canvas, "Play", "Play", {0.5f, 1, 1, 1}, {0, 0, 0, 1}, 60);
    b->gameObject().GetComponent<RectTransform>()->Place({0.5f, 0.5f}, {0, 0}, {400, 200});
    b->colors.normal = {1, 0.5f, 1, 1};
    eng.Step();
    ASSERT_EQ(Commands().size(), 2u);
    const UiDrawCommand& quad = Commands()[0];
    EXPECT_EQ(quad.kind, UiDrawCommand::Kind::Rect);
    // 400 x 200 units become 200 x 100 pixels, centred on (270, 480): x = 270 - 100 = 170 and y =
    // 480 - 50 = 430.
    EXPECT_EQ(quad.rect, (Rect{170, 430, 200, 100}));
    EXPECT_EQ(quad.color, (Vec4{0.5f, 0.5f, 1, 1}));  // colour times the normal tint
    const UiDrawCommand& label = Commands()[1];
    EXPECT_EQ(label.kind, UiDrawCommand::Kind::Text);
    EXPECT_EQ(label.text, "Play");
    EXPECT_EQ(label.rect, quad.rect);
    EXPECT_FLOAT_EQ(label.fontSize, 30);  // 60 units at half scale
    EXPECT_EQ(label.alignment, TextAnchor::MiddleCenter);
}

TEST_F(UiDrawFixture, GuiDrawsFollowTheCanvasesAndEachRotationStaysWithItsDraw) {
    UiWidgets::CreateImage(*canvas, "Background", {0.3f, 0, 0, 1});
    auto* overlay = scene->CreateGameObject("Overlay")->AddComponent<SpinnerOverlay>();
    eng.StepFrames(2);
    EXPECT_EQ(overlay->calls, 2);
    ASSERT_EQ(Commands().size(), 3u);  // rebuilt each frame, not accumulated
    EXPECT_FLOAT_EQ(Commands()[0].color.x, 0.3f);
    const UiDrawCommand& spun = Commands()[1];
    EXPECT_EQ(spun.rect, (Rect{10, 20, 30, 40}));
    EXPECT_FLOAT_EQ(spun.rotationDegrees, 45);
    EXPECT_EQ(spun.pivot, Vec2(25, 40));
    EXPECT_EQ(spun.color, (Vec4{1, 0, 0, 1}));
    // The plain quad drawn after the spun one is upright, so the 45 degrees did not carry over.
    EXPECT_FLOAT_EQ(Commands()[2].rotationDegrees, 0);

    overlay->SetEnabled(false);
    eng.Step();
    EXPECT_EQ(overlay->calls, 2);
    EXPECT_EQ(Commands().size(), 1u);
}

}  // namespace

TEST_F(UiDrawFixture, RootCanvasesAreTheTopmostActiveEnabledOnesInSortingThenHierarchyOrder) {
    // A canvas under another canvas is no root, even when the one above is switched off; an
    // inactive subtree and a switched-off canvas give none; equal sorting orders keep the
    // hierarchy's order, and the list handed in is replaced, not added to.
    GameObject* holder = scene->CreateGameObject("Holder");
    GameObject* under = UiWidgets::CreateCanvas(*scene, "Under holder", 5);
    // The holder has no canvas of its own, so the canvas beneath it still counts as a root.
    under->SetParent(holder, false);
    GameObject* off = UiWidgets::CreateCanvas(*scene, "Off", -5);
    off->GetComponent<Canvas>()->SetEnabled(false);
    GameObject* nestedInOff = UiWidgets::CreateCanvas(*scene, "Nested in off", -6);
    nestedInOff->SetParent(off, false);
    GameObject* nested = UiWidgets::CreateCanvas(*scene, "Nested", -7);
    nested->SetParent(canvas, false);
    GameObject* inactive = UiWidgets::CreateCanvas(*scene, "Inactive", -8);
    inactive->SetActive(false);
    GameObject* tie = UiWidgets::CreateCanvas(*scene, "Tie", 0);
    // Starts with a canvas that does not qualify, so a call that appended would show it in the
    // names.
    std::vector<Canvas*> roots{nested->GetComponent<Canvas>()};
    Canvas::RootCanvasesInDrawOrder(eng, roots);
    std::vector<std::string> names;
    for (Canvas* c : roots) names.push_back(c->gameObject().name);
    // The excluded canvases have negative orders and would come first if one slipped in. The two
    // with order 0 keep their hierarchy order, then comes 5.
    EXPECT_EQ(names, (std::vector<std::string>{canvas->name, tie->name, under->name}));
    EXPECT_EQ(Canvas::RootCanvasesInDrawOrder(eng), roots);
}
