/*
 * Drives the UI event system with an injected pointer and checks who hears it: hit testing by
 * depth and sorting order, press, release, click, hover and drag events, and the "over UI" query
 * that gameplay code uses. A test sets the pointer state and then steps the engine, which handles
 * the change in that frame. Buttons made through the fixture count their clicks by name in a
 * shared map, while the recording button also notes the frame of each event, which lets tests
 * check timing as well as order.
 */
#include "engine/camera/Screen.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/UiWidgets.h"
#include "TestScene.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace engine;

namespace {

/// Records the frame of every pointer event it hears, and calls the base so the tint and the
/// click keep working.
class RecordingButton : public Button {
    ENGINE_COMPONENT(RecordingButton)
public:
    std::vector<std::pair<std::string, int64_t>> calls;
    void OnPointerEnter(const PointerEventData& e) override { Button::OnPointerEnter(e); Note("enter"); }
    void OnPointerExit(const PointerEventData& e) override { Button::OnPointerExit(e); Note("exit"); }
    void OnPointerDown(const PointerEventData& e) override { Button::OnPointerDown(e); Note("down"); }
    void OnPointerUp(const PointerEventData& e) override { Button::OnPointerUp(e); Note("up"); }
    void OnPointerClick(const PointerEventData& e) override { Button::OnPointerClick(e); Note("click"); }
    void OnBeginDrag(const PointerEventData& e) override { Button::OnBeginDrag(e); Note("begin"); }
    void OnDrag(const PointerEventData& e) override { Button::OnDrag(e); Note("drag"); }
    void OnEndDrag(const PointerEventData& e) override { Button::OnEndDrag(e); Note("end"); }
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (auto& c : calls) out.push_back(c.first);
        return out;
    }
    std::vector<int64_t> FramesOf(const std::string& name) const {
        std::vector<int64_t> out;
        for (auto& c : calls)
            if (c.first == name) out.push_back(c.second);
        return out;
    }

private:
    void Note(const char* what) { calls.emplace_back(what, engine().time().frameCount); }
};

/// Asks "over UI?" from its Update, the way gameplay code does before acting on a tap.
class OverUiProbe : public Component {
    ENGINE_COMPONENT(OverUiProbe)
public:
    std::vector<bool> answers;
    void Update() override {
        // Answers are added only on a frame with a fresh press, so the vector holds one entry per
        // tap.
        if (Input::GetMouseButtonDown(0)) answers.push_back(EventSystem::current()->IsPointerOverGameObject());
    }
};

struct UiPointerFixture : enginetest::SceneFixture {
    InjectedInput* input = nullptr;
    GameObject* canvas = nullptr;
    // Clicks per button name. Looking up a name that was never clicked adds it with zero, so tests
    // can index it directly.
    std::map<std::string, int> clicks;

    void SetUp() override {
        SceneFixture::SetUp();
        Screen::SetVirtual(1080, 1920, 420);  // canvas scale 1: units are pixels
        UiSystem::Install(eng);
        input = &InputSystem::Install(eng).UseSource<InjectedInput>();
        canvas = UiWidgets::CreateCanvas(*scene, "Canvas");
    }
    void TearDown() override { Screen::Reset(); }

    /// A box at pixel rectangle r (bottom-left anchored) under parent.
    static GameObject* Box(GameObject& parent, const std::string& name, Rect r) {
        GameObject* g = UiWidgets::CreateElement(parent, name);
        g->GetComponent<RectTransform>()->Place({0, 0}, {r.x, r.y}, {r.width, r.height});
        return g;
    }
    // A box with an image, which takes the pointer unless raycastTarget is turned off.
    GameObject* ImageBox(GameObject& parent, const std::string& name, Rect r) {
        GameObject* g = Box(parent, name, r);
        g->AddComponent<Image>();
        return g;
    }
    template <class B = Button>
    B* ButtonBox(GameObject& parent, const std::string& name, Rect r) {
        GameObject* g = ImageBox(parent, name, r);
        auto* b = g->AddComponent<B>();
        // The name is copied into the listener, which outlives this call. Two buttons given the
        // same name would share one count.
        b->onClick.AddListener([this, name] { ++clicks[name]; });
        return b;
    }
    // Press and release get a frame each, so the event system sees them as two separate changes.
    void Tap(Vec2 p) {
        input->PointerDown(p);
        eng.Step();
        input->PointerUp(p);
        eng.Step();
    }
};

TEST_F(UiPointerFixture, ThePointerReachesTheTopmostElementThatTakesInput) {
    struct Case {
        const char* name;
        std::function<void(UiPointerFixture&)> build;
        const char* wantClicked;  // nullptr: nothing
    };
    // Each build places its elements around (200, 200), the point tapped below, so the overlap
    // there decides the case. In the first one A covers 100 to 300 on both axes and B 150 to 350;
    // both contain the point and the later sibling takes it.
    const Case cases[] = {
        {"later sibling over earlier", [](UiPointerFixture& f) {
             f.ButtonBox(*f.canvas, "A", {100, 100, 200, 200});
             f.ButtonBox(*f.canvas, "B", {150, 150, 200, 200});
         }, "B"},
        {"child over parent", [](UiPointerFixture& f) {
             Button* parent = f.ButtonBox(*f.canvas, "Parent", {0, 0, 600, 600});
             f.ButtonBox(parent->gameObject(), "Child", {100, 100, 200, 200});
         }, "Child"},
        {"a parent's later sibling over its child", [](UiPointerFixture& f) {
             Button* parent = f.ButtonBox(*f.canvas, "Parent", {0, 0, 600, 600});
             f.ButtonBox(parent->gameObject(), "Child", {100, 100, 200, 200});
             // Cover spans 150 to 250, over the tapped point, and comes after Parent in the
             // hierarchy, so it lies above Parent's whole subtree, Child included.
             f.ButtonBox(*f.canvas, "Cover", {150, 150, 100, 100});
         }, "Cover"},
        {"a non-raycast image lets the pointer through", [](UiPointerFixture& f) {
             f.ButtonBox(*f.canvas, "Under", {100, 100, 200, 200});
             f.ImageBox(*f.canvas, "Glass", {0, 0, 500, 500})->GetComponent<Image>()->raycastTarget = false;
         }, "Under"},
        {"a raycast image stops the pointer", [](UiPointerFixture& f) {
             f.ButtonBox(*f.canvas, "Under", {100, 100, 200, 200});
             f.ImageBox(*f.canvas, "Wall", {0, 0, 500, 500});
         }, nullptr},
        {"a label over its button does not take the tap", [](UiPointerFixture& f) {
             Button* b = f.ButtonBox(*f.canvas, "Labelled", {100, 100, 200, 200});
             // Text does not take the pointer by default, so the tap falls through to the button's
             // image.
             UiWidgets::CreateText(b->gameObject(), "Label", "Go");
         }, "Labelled"},
        {"an icon image bubbles up to its button", [](UiPointerFixture& f) {
             Button* b = f.ButtonBox(*f.canvas, "WithIcon", {100, 100, 200, 200});
             // The icon takes the hit itself: placed at 50 inside a button at 100, it spans 150 to
             // 250. It has no click handler, so the click goes to the button above it in the
             // hierarchy.
             f.ImageBox(b->gameObject(), "Icon", {50, 50, 100, 100});
         }, "WithIcon"},
        {"an inactive element is skipped", [](UiPointerFixture& f) {
             f.ButtonBox(*f.canvas, "Visible", {100, 100, 200, 200});
             f.ButtonBox(*f.canvas, "Hidden", {100, 100, 200, 200})->gameObject().SetActive(false);
         }, "Visible"},
        {"a higher sorting order wins over a later canvas", [](UiPointerFixture& f) {
             GameObject* top = UiWidgets::CreateCanvas(*f.scene, "Top", 5);
             // Created after Top, so with equal orders it would win; order 5 against 0 keeps it
             // beneath.
             GameObject* plain = UiWidgets::CreateCanvas(*f.scene, "Plain", 0);
             f.ButtonBox(*top, "OnTop", {100, 100, 200, 200});
             f.ButtonBox(*plain, "OnPlain", {100, 100, 200, 200});
         }, "OnTop"},
        {"a non-interactable button takes no click", [](UiPointerFixture& f) {
             f.ButtonBox(*f.canvas, "Beneath", {100, 100, 200, 200});
             // The image still takes the hit, so the disabled button blocks the one beneath rather
             // than passing the tap on.
             f.ButtonBox(*f.canvas, "Off", {100, 100, 200, 200})->SetInteractable(false);
         }, nullptr},
        {"a non-interactable button without a graphic lets the pointer through", [](UiPointerFixture& f) {
             f.ButtonBox(*f.canvas, "Beneath", {100, 100, 200, 200});
             Button* off = f.ButtonBox(*f.canvas, "Off", {100, 100, 200, 200});
             // With the image off and the button not interactable, nothing on the object takes the
             // pointer any more.
             off->gameObject().GetComponent<Image>()->SetEnabled(false);
             off->SetInteractable(false);
         }, "Beneath"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reloading destroys the previous case's objects, so scene and canvas have to be fetched
        // anew; the old pointers must not be used.
        eng.scenes().LoadSceneNow("Test");
        scene = eng.scenes().active();
        canvas = UiWidgets::CreateCanvas(*scene, "Canvas");
        clicks.clear();
        c.build(*this);
        Tap({200, 200});
        int total = 0;
        for (auto& [name, n] : clicks) total += n;
        if (c.wantClicked) {
            EXPECT_EQ(clicks[c.wantClicked], 1);
            EXPECT_EQ(total, 1);
        } else {
            EXPECT_EQ(total, 0);
        }
    }
}

TEST_F(UiPointerFixture, OverUiIsTrueExactlyAboveElementsThatTakeInput) {
    ImageBox(*canvas, "Image", {0, 0, 100, 100});
    Box(*canvas, "Label", {200, 0, 100, 100})->AddComponent<Text>()->text = "score";
    // A button takes the pointer without any graphic, as long as it is interactable; OffButton
    // below is the counterpart.
    Box(*canvas, "BareButton", {400, 0, 100, 100})->AddComponent<Button>();
    ImageBox(*canvas, "Inactive", {600, 0, 100, 100})->SetActive(false);
    ImageBox(*canvas, "Disabled", {800, 0, 100, 100})->GetComponent<Image>()->SetEnabled(false);
    Box(*canvas, "ClickableLabel", {0, 200, 100, 100})->AddComponent<Text>()->raycastTarget = true;
    Box(*canvas, "OffButton", {200, 200, 100, 100})->AddComponent<Button>()->SetInteractable(false);
    EventSystem& es = *EventSystem::current();
    struct Case {
        Vec2 point;
        bool want;
    };
    // The boxes are 100 wide and high. (100, 100) is the far corner of Image and still counts as
    // inside, while x = 101 is outside. The last point lies over no element.
    const Case cases[] = {
        {{50, 50}, true},    {{100, 100}, true},  {{101, 50}, false}, {{250, 50}, false}, {{450, 50}, true},
        {{650, 50}, false},  {{850, 50}, false},  {{50, 250}, true},  {{250, 250}, false}, {{540, 1500}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(es.IsPointerOverGameObject(c.point), c.want) << c.point.x << "," << c.point.y;
        input->SetPointer(c.point);
        eng.Step();
        EXPECT_EQ(es.IsPointerOverGameObject(), c.want) << "from the input at " << c.point.x << "," << c.point.y;
    }
}

TEST_F(UiPointerFixture, UpdateSeesTheAnswerForThisFramesPointer) {
    ImageBox(*canvas, "Hud", {0, 0, 100, 100});
    auto* probe = scene->CreateGameObject("Probe")->AddComponent<OverUiProbe>();
    // Parks the pointer away from the HUD, so an answer taken from the previous frame's position
    // would be false for the first tap.
    input->SetPointer({500, 500});
    eng.Step();
    Tap({50, 50});   // lands on the HUD: the press frame already knows
    Tap({500, 500}); // and off it again
    EXPECT_EQ(probe->answers, (std::vector<bool>{true, false}));
}

TEST_F(UiPointerFixture, ADragBeginsOnlyOnceThePointerPassesTheThreshold) {
    struct Case {
        float dx;
        bool wantDrag;
    };
    for (const Case c : {Case{9, false}, Case{11, true}}) {
        SCOPED_TRACE(c.dx);
        auto* b = ButtonBox<RecordingButton>(*canvas, "Drag" + std::to_string(c.dx), {0, 0, 300, 300});
        input->SetPointer({100, 100});
        eng.Step();
        b->calls.clear();
        // Frame count before the press; each step adds one, so the expected events are given as
        // offsets from it.
        const int64_t f0 = eng.time().frameCount;
        input->PointerDown(Vec2(100, 100));
        eng.Step();                                      // f0 + 1: down
        input->SetPointer({100 + c.dx, 100});
        eng.Step();                                      // f0 + 2: past the threshold or not
        input->SetPointer({100 + c.dx, 103});            // 9 px stays inside the threshold (9.5 px)
        eng.Step();                                      // f0 + 3
        input->PointerUp();
        eng.Step();                                      // f0 + 4: release
        EXPECT_EQ(b->FramesOf("down"), (std::vector<int64_t>{f0 + 1}));
        if (c.wantDrag) {
            EXPECT_EQ(b->FramesOf("begin"), (std::vector<int64_t>{f0 + 2}));
            // The frame that crosses the threshold sends both the begin and the first drag; the
            // next move sends another drag but no second begin.
            EXPECT_EQ(b->FramesOf("drag"), (std::vector<int64_t>{f0 + 2, f0 + 3}));
            EXPECT_EQ(b->FramesOf("end"), (std::vector<int64_t>{f0 + 4}));
        } else {
            EXPECT_TRUE(b->FramesOf("begin").empty());
            EXPECT_TRUE(b->FramesOf("drag").empty());
            EXPECT_TRUE(b->FramesOf("end").empty());
        }
        // Released over the button it was pressed on: a click either way.
        EXPECT_EQ(b->FramesOf("click"), (std::vector<int64_t>{f0 + 4}));
        b->gameObject().SetActive(false);
    }
}

TEST_F(UiPointerFixture, TheDragThresholdIsConfigurable) {
    auto* b = ButtonBox<RecordingButton>(*canvas, "B", {0, 0, 300, 300});
    EventSystem::current()->dragThreshold = 30;
    input->PointerDown(Vec2(100, 100));
    eng.Step();
    // 20 px would begin a drag at the default threshold, since 11 px does in the test above; with
    // 30 it must not.
    input->SetPointer({120, 100});
    eng.Step();
    EXPECT_TRUE(b->FramesOf("begin").empty());
    // The last move is just 11 px, but the distance counts from the press point, 131 - 100 = 31,
    // which passes 30.
    input->SetPointer({131, 100});
    eng.Step();
    EXPECT_EQ(b->FramesOf("begin").size(), 1u);
}

TEST_F(UiPointerFixture, AClickNeedsTheReleaseOverTheButtonThatWasPressed) {
    struct Case {
        const char* name;
        std::vector<Vec2> path;  // pressed at the first point, released at the last
        int wantA, wantB;
    };
    const Vec2 a{100, 100}, b{500, 100}, empty{900, 900};
    // Leaving the button does not cancel the press: what counts is the element at the press and at
    // the release, not the path between.
    const Case cases[] = {
        {"down and up on A", {a, a}, 1, 0},
        {"down on A, up on B", {a, b}, 0, 0},
        {"down on A, up on nothing", {a, empty}, 0, 0},
        {"down on nothing, up on A", {empty, a}, 0, 0},
        {"down on A, out and back, up on A", {a, empty, a}, 1, 0},
    };
    ButtonBox(*canvas, "A", {0, 0, 200, 200});
    ButtonBox(*canvas, "B", {400, 0, 200, 200});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clicks.clear();
        input->PointerDown(c.path.front());
        eng.Step();
        // Visits just the points between press and release; a path of two points has none, so its
        // release arrives at the new place without a move in between.
        for (size_t i = 1; i + 1 < c.path.size(); ++i) {
            input->SetPointer(c.path[i]);
            eng.Step();
        }
        input->PointerUp(c.path.back());
        eng.Step();
        EXPECT_EQ(clicks["A"], c.wantA);
        EXPECT_EQ(clicks["B"], c.wantB);
    }
}

TEST_F(UiPointerFixture, ADerivedButtonHearsItsHandlersAndKeepsTheBaseTint) {
    auto* b = ButtonBox<RecordingButton>(*canvas, "Fancy", {0, 0, 200, 200});
    Image* image = b->gameObject().GetComponent<Image>();
    b->colors.highlighted = {0.9f, 0.9f, 0.9f, 1};
    b->colors.pressed = {0.5f, 0.5f, 0.5f, 1};
    input->SetPointer({900, 900});
    eng.Step();
    EXPECT_EQ(image->tint(), b->colors.normal);

    input->SetPointer({100, 100});
    eng.Step();
    EXPECT_EQ(b->Names(), (std::vector<std::string>{"enter"}));
    EXPECT_EQ(b->state(), ButtonState::Highlighted);
    EXPECT_EQ(image->tint(), b->colors.highlighted);

    // Presses where the pointer already is, so no new enter event is sent.
    input->PointerDown();
    eng.Step();
    EXPECT_EQ(b->state(), ButtonState::Pressed);
    EXPECT_EQ(image->tint(), b->colors.pressed);

    input->PointerUp();
    eng.Step();
    EXPECT_EQ(b->Names(), (std::vector<std::string>{"enter", "down", "up", "click"}));
    EXPECT_EQ(clicks["Fancy"], 1);  // the base still invokes onClick
    // The pointer is still over the button after the release, so it falls back to highlighted and
    // not to normal.
    EXPECT_EQ(image->tint(), b->colors.highlighted);

    input->SetPointer({900, 900});
    eng.Step();
    EXPECT_EQ(b->Names().back(), "exit");
    EXPECT_EQ(image->tint(), b->colors.normal);

    b->SetInteractable(false);
    // The tint changes within the call; no frame is stepped before this check.
    EXPECT_EQ(image->tint(), b->colors.disabled);
    b->calls.clear();
    Tap({100, 100});
    // Not even enter is heard while the button is not interactable, although the pointer moves
    // onto it.
    EXPECT_TRUE(b->calls.empty());
    EXPECT_EQ(clicks["Fancy"], 1);
}

TEST_F(UiPointerFixture, AHandlerThatThrowsIsLoggedAndTheFrameGoesOn) {
    Button* b = ButtonBox(*canvas, "Faulty", {0, 0, 200, 200});
    // The exception is contained to this listener: it is logged, the one added after it still
    // runs, and the step returns normally.
    b->onClick.AddListener([] { throw std::runtime_error("boom"); });
    int after = 0;
    b->onClick.AddListener([&] { ++after; });
    CaptureLog cap;
    Tap({100, 100});
    EXPECT_TRUE(cap.Contains("boom"));
    EXPECT_EQ(after, 1);
    EXPECT_EQ(clicks["Faulty"], 1);
}

}  // namespace
