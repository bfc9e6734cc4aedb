/*
 * Drives ButtonsListenerBasic through real engine frames and checks which events a 3D button
 * hears, in which frame and in what order. The table-driven tests cover gestures, loss of
 * interactability, and the limits set by layer mask and distance; single tests cover a UI panel in
 * front of the buttons and an untagged camera. In each, a World supplies the screen, camera and
 * injected input, Run plays one step per frame, and the events gather in the world's log for
 * comparison.
 */
#include "packages/ExtendedButtons/Assets/Scripts/Listeners/ButtonsListenerBasic.h"

#include "ButtonsTestWorld.h"

#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/UiWidgets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace buttonstest;
using ExtendedButtons::Button3D;
using ExtendedButtons::ButtonsListenerBasic;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

struct GestureCase {
    const char* name;
    // When false, a press that has moved past the threshold ends without a click; a press that
    // stayed within it still clicks.
    bool acceptClickAfterMove;
    std::vector<Step> steps;
    std::vector<std::string> expected;  // "<frame>:<event>", frames counted from the first step
};
std::ostream& operator<<(std::ostream& os, const GestureCase& c) { return os << c.name; }

// Each case gets a new World, so its log starts empty and its frames count from 0.
struct GestureTest : ::testing::TestWithParam<GestureCase> {
    World world;
};

TEST_P(GestureTest, RaisesTheEventsInTheirFrames) {
    const GestureCase& c = GetParam();
    auto* listener = world.scene->CreateGameObject("Listener")->AddComponent<ButtonsListenerBasic>();
    listener->acceptClickAfterMove = c.acceptClickAfterMove;
    Button3D* button = world.AddButton("Cube", {0, 0, 10});

    world.Run(c.steps, *button);

    // The order within a frame is checked too: a release after a drag on the button must give up,
    // click and endDrag, in that sequence.
    EXPECT_THAT(world.log, ElementsAreArray(c.expected));
}

// The cases fix the movement threshold at 4 pixels, which must be exceeded: 4 is not a move, 5 is,
// and (3, 3) is one because its length is about 4.24. Travel from the press starts the drag, while
// travel since the last frame makes a drag step. Going from 5 to 9 is a step of exactly 4, so that
// case has beginDrag but no drag. In these cases endDrag follows only where at least one drag was
// raised.
INSTANTIATE_TEST_SUITE_P(
    Pointer, GestureTest,
    ::testing::Values(
        GestureCase{"tap", true, {{Act::Down}, {Act::Up}}, {"0:enter", "0:down", "1:up", "1:click"}},
        GestureCase{"tap after hovering enters only once",
                    true,
                    {{Act::Move}, {Act::Down}, {Act::Up}},
                    {"0:enter", "1:down", "2:up", "2:click"}},
        GestureCase{"ten pixel move on the button",
                    true,
                    {{Act::Down}, {Act::Move, {5, 0}}, {Act::Move, {10, 0}}, {Act::Hold, {10, 0}}, {Act::Up, {10, 0}}},
                    {"0:enter", "0:down", "1:beginDrag", "2:drag", "4:up", "4:click", "4:endDrag"}},
        GestureCase{"move then release off the button",
                    true,
                    {{Act::Down}, {Act::Move, {5, 0}}, {Act::Move, kOff}, {Act::Up, kOff}},
                    {"0:enter", "0:down", "1:beginDrag", "2:drag", "2:exit", "3:up", "3:endDrag"}},
        GestureCase{"no click after a move when clicks after moves are refused",
                    false,
                    {{Act::Down}, {Act::Move, {5, 0}}, {Act::Move, {10, 0}}, {Act::Up, {10, 0}}},
                    {"0:enter", "0:down", "1:beginDrag", "2:drag", "3:up", "3:endDrag"}},
        GestureCase{"a tap still clicks when clicks after moves are refused",
                    false,
                    {{Act::Down}, {Act::Up}},
                    {"0:enter", "0:down", "1:up", "1:click"}},
        GestureCase{"exactly the threshold from the press is not a move",
                    false,
                    {{Act::Down}, {Act::Move, {4, 0}}, {Act::Up, {4, 0}}},
                    {"0:enter", "0:down", "2:up", "2:click"}},
        GestureCase{"exactly the threshold since the last frame is not a drag step",
                    true,
                    {{Act::Down}, {Act::Move, {5, 0}}, {Act::Move, {9, 0}}, {Act::Up, {9, 0}}},
                    {"0:enter", "0:down", "1:beginDrag", "3:up", "3:click"}},
        GestureCase{"travel is measured diagonally",
                    false,
                    {{Act::Down}, {Act::Move, {3, 3}}, {Act::Up, {3, 3}}},
                    {"0:enter", "0:down", "1:beginDrag", "2:up"}},
        GestureCase{"leaving the button within one frame counts as a move",
                    true,
                    {{Act::Down}, {Act::Move, kOff}, {Act::Up, kOff}},
                    {"0:enter", "0:down", "1:exit", "1:beginDrag", "2:up"}}),
    [](const auto& info) { return CaseName(info.param.name); });

// A non-interactable 3D button falls silent like a UI button: the ray treats it as no button, so
// its hover ends with an exit and a press in progress is forgotten.
INSTANTIATE_TEST_SUITE_P(
    NonInteractable, GestureTest,
    ::testing::Values(
        GestureCase{"off from the start", true, {{Act::Down, {0, 0}, true}, {Act::Move, {10, 0}}, {Act::Up, {10, 0}}}, {}},
        GestureCase{"switched off while hovered",
                    true,
                    {{Act::Move}, {Act::Hold, {0, 0}, true}, {Act::Down}, {Act::Up}},
                    {"0:enter", "1:exit"}},
        GestureCase{"switched off while pressed",
                    true,
                    {{Act::Down}, {Act::Move, {5, 0}}, {Act::Move, {10, 0}, true}, {Act::Up, {10, 0}}},
                    {"0:enter", "0:down", "1:beginDrag", "2:exit"}}),
    [](const auto& info) { return CaseName(info.param.name); });

// One button placement against one set of listener limits.
struct ReachCase {
    const char* name;
    int layer;
    float depth;  // world units in front of the camera
    // One bit per layer: 1u admits layer 0 and 1u << 3 admits layer 3.
    uint32_t layerMask;
    float maxDistance;
    bool reached;
};
std::ostream& operator<<(std::ostream& os, const ReachCase& c) { return os << c.name; }

struct ReachTest : ::testing::TestWithParam<ReachCase> {
    World world;
};

// Sets the listener's limits before any frame runs, then sends the same press, release and
// departure to every placement, so only the limits decide the result.
TEST_P(ReachTest, OnlyButtonsOnMaskedLayersWithinReachHearThePointer) {
    const ReachCase& c = GetParam();
    auto* listener = world.scene->CreateGameObject("Listener")->AddComponent<ButtonsListenerBasic>();
    listener->layerMask = c.layerMask;
    listener->maxDistance = c.maxDistance;
    Button3D* button = world.AddButton("Cube", {0, 0, c.depth}, "", c.layer);

    // The last move leaves the button, so a reached button must also report the end of its hover.
    world.Run({{Act::Down}, {Act::Up}, {Act::Move, kOff}}, *button);

    // A button out of reach must stay fully silent, without even an enter or an exit.
    if (c.reached)
        EXPECT_THAT(world.log, ElementsAreArray({"0:enter", "0:down", "1:up", "1:click", "2:exit"}));
    else
        EXPECT_THAT(world.log, IsEmpty());
}

// The layer 3 cases differ only in the mask, and the two at depth 150 only in the maximum distance
// (100 against 200), so each pair isolates one limit.
INSTANTIATE_TEST_SUITE_P(Ray, ReachTest,
                         ::testing::Values(ReachCase{"default mask takes layer 0", 0, 10, 1u, 100, true},
                                           ReachCase{"default mask skips layer 3", 3, 10, 1u, 100, false},
                                           ReachCase{"mask with layer 3", 3, 10, 1u << 3, 100, true},
                                           ReachCase{"beyond the maximum distance", 0, 150, 1u, 100, false},
                                           ReachCase{"within a longer maximum distance", 0, 150, 1u, 200, true}),
                         [](const auto& info) { return CaseName(info.param.name); });

/// Two buttons side by side; a UI panel covers the right half of the screen, over the right one.
struct InterfaceGuardTest : ::testing::Test {
    World world;
    Button3D* left = nullptr;
    Button3D* right = nullptr;

    void SetUp() override {
        engine::UiSystem::Install(world.eng);
        engine::GameObject* canvas = engine::UiWidgets::CreateCanvas(*world.scene, "Canvas");
        engine::Image* panel = engine::UiWidgets::CreateImage(*canvas, "Panel");
        // On the 1080 pixel wide screen, a panel 540 wide starting at x = 540 covers 540 to 1080
        // over the full height of 1920.
        panel->gameObject().GetComponent<engine::RectTransform>()->Place({0, 0}, {540, 0}, {540, 1920});
        world.scene->CreateGameObject("Listener")->AddComponent<ButtonsListenerBasic>();
        // With size 1 the cubes span x from -2.1 to -1.1 and from 1.1 to 2.1, so they do not
        // overlap. The labels tell their events apart in the shared log.
        left = world.AddButton("Left", {-1.6f, 0, 10}, "L", 0, engine::Vec3(1));
        right = world.AddButton("Right", {1.6f, 0, 10}, "R", 0, engine::Vec3(1));
    }
};

TEST_F(InterfaceGuardTest, NoButtonHearsThePointerThroughTheInterfaceButAPendingReleaseStillClicks) {
    // Run measures offsets from the left button's centre, so this difference puts the pointer on
    // the centre of the right one.
    const engine::Vec2 toRight = world.PixelOf(right->gameObject()) - world.PixelOf(left->gameObject());
    // These two checks guard the layout: with a button off screen or clear of the panel, the
    // silence expected below would prove nothing about the panel. The limit of 600 lies 60 pixels
    // inside the panel's edge at 540.
    ASSERT_GT(world.PixelOf(left->gameObject()).x, 40) << "the left button must be on screen, off the panel";
    ASSERT_GT(world.PixelOf(right->gameObject()).x, 600) << "the right button must lie under the panel";

    // Frame 0 presses the left button and frame 1 jumps onto the panel, which raises neither an
    // exit nor a drag. The release in frame 2 still gives the left button its up and click. The
    // press and release in frames 3 and 4 land on the panel, so the right button hears nothing.
    world.Run({{Act::Down}, {Act::Move, toRight}, {Act::Up, toRight}, {Act::Down, toRight}, {Act::Up, toRight}}, *left);

    EXPECT_THAT(world.log, ElementsAreArray({"L.0:enter", "L.0:down", "L.2:up", "L.2:click"}));
}

TEST(ButtonsListenerBasicCamera, TakesAnyCameraWhenNoneIsTaggedMain) {
    World world(/*tagCameraAsMain=*/false);
    auto* listener = world.scene->CreateGameObject("Listener")->AddComponent<ButtonsListenerBasic>();
    Button3D* button = world.AddButton("Cube", {0, 0, 10});

    world.Run({{Act::Down}, {Act::Up}}, *button);

    // The test never assigns this camera, so the listener must have found the world's only one by
    // itself.
    EXPECT_EQ(listener->button3DCamera.Get(), world.camera);
    EXPECT_THAT(world.log, ElementsAreArray({"0:enter", "0:down", "1:up", "1:click"}));
}

}  // namespace
