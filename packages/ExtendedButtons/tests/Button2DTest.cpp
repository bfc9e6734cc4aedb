/*
 * Tests the 2D button by feeding injected pointer input to a real engine and canvas, one frame at
 * a time. Ui2D builds the scene and hooks listeners that write "step:name" into one log, so a
 * comparison covers both the order of events and the frame of each. Gesture plays a fixed
 * six-frame interaction and can switch the button off before one of its steps. Other tests call
 * the handlers or Init directly to reach paths the gesture does not take.
 */
#include "packages/ExtendedButtons/Assets/Scripts/Buttons/Button2DExtended.h"

#include "engine/app/Engine.h"
#include "engine/camera/Screen.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/UiWidgets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using ExtendedButtons::Button2D;
using ExtendedButtons::Button2DExtended;
using ExtendedButtons::ButtonEvent;
using ::testing::ElementsAreArray;

namespace {

/// A 200 x 200 pixel button at (100, 100) on a canvas whose units are pixels.
struct Ui2D {
    std::vector<std::string> log;
    int step = 0;
    engine::Engine eng;
    engine::InjectedInput* input = nullptr;
    Button2DExtended* button = nullptr;
    const engine::Vec2 inside{200, 200};
    const engine::Vec2 outside{700, 1500};

    Ui2D() {
        engine::Screen::SetVirtual(1080, 1920, 420);
        eng.scenes().Register("Test", [](engine::Scene&) {});
        eng.scenes().LoadSceneNow("Test");
        engine::UiSystem::Install(eng);
        input = &engine::InputSystem::Install(eng).UseSource<engine::InjectedInput>();
        engine::GameObject* canvas = engine::UiWidgets::CreateCanvas(*eng.scenes().active(), "Canvas");
        engine::Image* image = engine::UiWidgets::CreateImage(*canvas, "Button");
        image->gameObject().GetComponent<engine::RectTransform>()->Place({0, 0}, {100, 100}, {200, 200});
        button = image->gameObject().AddComponent<Button2DExtended>();
        // Needs the button to be awake already: the events are optionals that Init fills, and
        // Watch dereferences them without a check.
        Watch();
    }
    // The virtual screen is global rather than part of this engine, so it is undone for the next
    // test.
    ~Ui2D() { engine::Screen::Reset(); }

    void Watch() {
        // The inner lambda reads step when the event fires, not when the listener is added, so one
        // registration labels every frame correctly.
        auto note = [this](const char* what) { return [this, what] { log.push_back(std::to_string(step) + ":" + what); }; };
        button->onEnter->AddListener(note("enter"));
        button->onDown->AddListener(note("down"));
        button->onUp->AddListener(note("up"));
        button->onExit->AddListener(note("exit"));
        button->onBeginDrag->AddListener(note("beginDrag"));
        button->onDrag->AddListener(note("drag"));
        button->onEndDrag->AddListener(note("endDrag"));
        // The click belongs to the engine button and is no optional, hence the dot instead of the
        // arrow.
        button->onClick.AddListener(note("click"));
    }
    engine::Vec4 tint() const { return button->target()->tint(); }

    /// Hover, press, drag 30 pixels, release on the button, leave: one frame each.
    void Gesture(int switchOffBeforeStep = -1) {
        for (step = 0; step < 6; ++step) {
            // Happens before the step's input is applied. With 1, frame 0 still logs the enter,
            // but the press of frame 1 already meets a disabled button.
            if (step == switchOffBeforeStep) button->SetInteractable(false);
            switch (step) {
                case 0: input->SetPointer(inside); break;
                case 1: input->PointerDown(inside); break;
                case 2: input->SetPointer(inside + engine::Vec2(30, 0)); break;
                case 3: input->PointerUp(inside + engine::Vec2(30, 0)); break;
                // An idle frame: the pointer rests at (230, 200), inside the button's span of 100
                // to 300, so the exit comes in frame 5, well apart from the release.
                case 4: break;
                case 5: input->SetPointer(outside); break;
            }
            eng.Step();
            // Checked only in the frame of the press, and only when no switch-off is planned,
            // since a disabled button shows its disabled colour instead.
            if (step == 1 && switchOffBeforeStep < 0) {
                EXPECT_EQ(tint(), button->colors.pressed) << "the base tint runs";
            }
        }
    }
};

struct Button2DTest : ::testing::Test, Ui2D {};

TEST_F(Button2DTest, RaisesItsEventsAfterTheBaseButtonsHandling) {
    Gesture();

    // Frame 2 holds two entries because the single 30-pixel move both starts the drag and is its
    // first step. The release at x = 230 is still on the button, so it clicks, and the click comes
    // before the end of the drag.
    EXPECT_THAT(log, ElementsAreArray({"0:enter", "1:down", "2:beginDrag", "2:drag", "3:up", "3:click", "3:endDrag", "5:exit"}));
    EXPECT_EQ(tint(), button->colors.normal);
}

TEST(Button2DInteractable, ANonInteractableButtonRaisesNothingAndKeepsItsPointerState) {
    struct Case {
        const char* name;
        int switchOffBeforeStep;
        std::vector<std::string> expected;
        bool insideAfter;  // the hover the base button remembers
    };
    const Case cases[] = {
        {"off from the start", 0, {}, false},
        // The event system still sends the exit that ends a hover; the button ignores it.
        {"switched off while hovered", 1, {"0:enter"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new button and log for each case, so neither the switched-off flag nor earlier entries
        // carry over.
        Ui2D ui;

        ui.Gesture(c.switchOffBeforeStep);

        EXPECT_THAT(ui.log, ElementsAreArray(c.expected));
        EXPECT_EQ(ui.button->state(), engine::ButtonState::Disabled);
        EXPECT_EQ(ui.tint(), ui.button->colors.disabled);
        // In both cases the switch comes before the press of frame 1, so no pressed state may be
        // left.
        EXPECT_FALSE(ui.button->isPointerDown());
        EXPECT_EQ(ui.button->isPointerInside(), c.insideAfter);
    }
}

// The event system sends non-interactable buttons no enter, down, up or drag, so the button's own
// guard is only reachable by calling the handlers, as a derived button or another router would.
TEST_F(Button2DTest, HandlersOfANonInteractableButtonDoNothingEvenWhenCalledDirectly) {
    button->SetInteractable(false);
    // A default event is enough, because the handlers return at the interactable check without
    // reading it.
    engine::PointerEventData e;
    button->OnPointerEnter(e);
    button->OnPointerDown(e);
    button->OnBeginDrag(e);
    button->OnDrag(e);
    button->OnPointerUp(e);
    button->OnEndDrag(e);
    button->OnPointerExit(e);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(button->isPointerInside());
    EXPECT_FALSE(button->isPointerDown());
}

TEST_F(Button2DTest, InitCreatesOnlyAbsentEventsAndTheBaseEventsOnlyOnce) {
    ASSERT_TRUE(button->isInitialized());
    // One event of each part is removed: onEnter from the part guarded by isInit, onDrag from the
    // part that runs on every Init call.
    button->onEnter.reset();
    button->onDrag.reset();
    ButtonEvent* kept = &button->onDown;
    const size_t keptListeners = (*kept)->listenerCount();

    button->Init();

    EXPECT_FALSE(button->onEnter.has_value()) << "Button2D's part runs once per button";
    EXPECT_TRUE(button->onDrag.has_value()) << "the drag events are made whenever absent";
    // An event created anew would have lost the listener that Watch added, so an equal count shows
    // that onDown was left alone.
    EXPECT_EQ((*kept)->listenerCount(), keptListeners);
}

}  // namespace
