/*
 * Drives a colour picker in a headless scene with injected pointer input, from the tap through the
 * UI system to the selected index, the colour and the change event. The fixture fixes a virtual
 * screen size so that tap positions in pixels can be matched to swatches. The selection is also
 * set directly in code, to check how a bad index is handled.
 */
#include "engine/camera/Screen.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/ColorPicker.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/UiWidgets.h"
#include "TestScene.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

struct UiColorPickerFixture : enginetest::SceneFixture {
    void SetUp() override {
        SceneFixture::SetUp();
        Screen::SetVirtual(1080, 1920, 420);
        UiSystem::Install(eng);
    }
    // The virtual screen size is static state, so it is put back before another test runs.
    void TearDown() override { Screen::Reset(); }
};

TEST_F(UiColorPickerFixture, TappingASwatchSelectsItsColour) {
    InjectedInput& input = InputSystem::Install(eng).UseSource<InjectedInput>();
    GameObject* canvas = UiWidgets::CreateCanvas(*scene, "Canvas");
    GameObject* row = UiWidgets::CreateElement(*canvas, "Palette");
    row->GetComponent<RectTransform>()->Place({0, 0}, {0, 0}, {400, 100});
    auto* picker = row->AddComponent<ColorPicker>();
    // Set before the first step, since Start reads it to build one swatch per colour.
    picker->palette = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}};
    std::vector<Vec4> changes;
    picker->onColorChanged.AddListener([&](Vec4 c) { changes.push_back(c); });
    eng.Step();  // Start builds the swatches
    ASSERT_EQ(picker->swatchCount(), 4u);
    EXPECT_EQ(picker->selectedColor(), (Vec4{1, 0, 0, 1}));

    input.Tap({250, 50});  // the third swatch covers x 200..300 (less its spacing)
    eng.StepFrames(2);
    EXPECT_EQ(picker->selectedIndex(), 2);
    EXPECT_EQ(picker->selectedColor(), (Vec4{0, 0, 1, 1}));
    EXPECT_EQ(changes, (std::vector<Vec4>{{0, 0, 1, 1}}));

    input.Tap({250, 50});  // the same colour again: no change event
    eng.StepFrames(2);
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_GT(picker->swatch(2)->gameObject().transform.localScale.x, 1);
    EXPECT_EQ(picker->swatch(0)->gameObject().transform.localScale.x, 1);
}

TEST_F(UiColorPickerFixture, AnOutOfRangeSelectionIsRefusedAndLogged) {
    GameObject* canvas = UiWidgets::CreateCanvas(*scene, "Canvas");
    auto* picker = UiWidgets::CreateElement(*canvas, "Palette")->AddComponent<ColorPicker>();
    // A valid, non-default index first, so the refused call below has a selection to leave
    // untouched.
    picker->Select(1);
    CaptureLog cap;
    EXPECT_FALSE(picker->Select(99));
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "no swatch 99"));
    EXPECT_EQ(picker->selectedIndex(), 1);
}

}  // namespace
