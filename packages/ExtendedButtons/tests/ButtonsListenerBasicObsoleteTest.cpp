/*
 * Replays the same pointer gestures against ButtonsListenerBasic and ButtonsListenerBasicObsolete
 * to pin down where they differ: drag events, a click after a move, the choice of camera and the
 * default layer mask. Each case builds a World, adds the listener its kind selects and one button,
 * then runs its steps. The world's log of "<frame>:<event>" entries is compared with the expected
 * list.
 */
#include "packages/ExtendedButtons/Assets/Scripts/Listeners/ButtonsListenerBasicObsolete.h"

#include "packages/ExtendedButtons/Assets/Scripts/Listeners/ButtonsListenerBasic.h"

#include "ButtonsTestWorld.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using namespace buttonstest;
using ExtendedButtons::Button3D;
using ::testing::ElementsAreArray;

namespace {

enum class Kind { Basic, Obsolete };

struct ObsoleteCase {
    const char* name;
    Kind kind;
    bool tagCameraAsMain;
    // Read only for the obsolete kind; a basic listener keeps its own default mask whatever this
    // says.
    bool setLayerMask;  // false: the listener's default mask
    std::vector<Step> steps;
    std::vector<std::string> expected;
};
std::ostream& operator<<(std::ostream& os, const ObsoleteCase& c) { return os << c.name; }

const std::vector<Step> kTap{{Act::Down}, {Act::Up}};
// The pointer is 5 and then 10 pixels from the press. For the basic listener frame 1 begins the
// drag, frame 2 is a drag step and frame 3 releases; the obsolete one reports only the release.
const std::vector<Step> kTenPixelMove{{Act::Down}, {Act::Move, {5, 0}}, {Act::Move, {10, 0}}, {Act::Up, {10, 0}}};

struct ObsoleteDifferenceTest : ::testing::TestWithParam<ObsoleteCase> {};

TEST_P(ObsoleteDifferenceTest, ListenersDifferOnlyWhereDocumented) {
    const ObsoleteCase& c = GetParam();
    // Built in the test body, not in the fixture, because the constructor needs the case's camera
    // setting.
    World world(c.tagCameraAsMain);
    engine::GameObject* holder = world.scene->CreateGameObject("Listener");
    if (c.kind == Kind::Basic) {
        holder->AddComponent<ExtendedButtons::ButtonsListenerBasic>();
    } else {
        auto* listener = holder->AddComponent<ExtendedButtons::ButtonsListenerBasicObsolete>();
        // Bit 0 stands for layer 0, the layer AddButton uses unless told otherwise, so the ray can
        // hit the cube.
        if (c.setLayerMask) listener->layerMask = 1u;
    }
    Button3D* button = world.AddButton("Cube", {0, 0, 10});

    world.Run(c.steps, *button);

    // Order and length both count, so an empty expected list demands that the button hears nothing
    // at all.
    EXPECT_THAT(world.log, ElementsAreArray(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Listeners, ObsoleteDifferenceTest,
    ::testing::Values(
        ObsoleteCase{"basic tap", Kind::Basic, true, true, kTap, {"0:enter", "0:down", "1:up", "1:click"}},
        ObsoleteCase{"obsolete tap", Kind::Obsolete, true, true, kTap, {"0:enter", "0:down", "1:up", "1:click"}},
        ObsoleteCase{"basic move drags and still clicks",
                     Kind::Basic,
                     true,
                     true,
                     kTenPixelMove,
                     {"0:enter", "0:down", "1:beginDrag", "2:drag", "3:up", "3:click", "3:endDrag"}},
        ObsoleteCase{"obsolete move has no drag events and no click",
                     Kind::Obsolete,
                     true,
                     true,
                     kTenPixelMove,
                     {"0:enter", "0:down", "3:up"}},
        ObsoleteCase{"basic takes an untagged camera", Kind::Basic, false, true, kTap,
                     {"0:enter", "0:down", "1:up", "1:click"}},
        ObsoleteCase{"obsolete takes only the main camera", Kind::Obsolete, false, true, kTap, {}},
        ObsoleteCase{"obsolete default mask hits nothing", Kind::Obsolete, true, false, kTap, {}}),
    [](const auto& info) { return CaseName(info.param.name); });

}  // namespace
