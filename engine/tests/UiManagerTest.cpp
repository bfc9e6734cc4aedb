/*
 * Tests the UI manager's handling of popups, signals and views, with taps injected through the
 * pointer. Popups are registered as builder functions, built on the first fetch and then kept; a
 * tap on one of their buttons runs the bound action and closes the popup. Signals reach the
 * subscribers of their category and name inside the send call. Popup activity and signals also
 * leave trace lines, and the fixture turns on trace capture so that tests can read those lines
 * back.
 */
#include "engine/camera/Screen.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/log/Log.h"
#include "engine/log/Trace.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Popup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIManager.h"
#include "engine/ui/UiWidgets.h"
#include "TestScene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

struct UiManagerFixture : enginetest::SceneFixture {
    UIManager* ui = nullptr;
    InjectedInput* input = nullptr;

    void SetUp() override {
        SceneFixture::SetUp();
        Screen::SetVirtual(540, 960, 420);  // half the reference: layout must go through the scale
        ui = &UIManager::Install(eng);
        input = &InputSystem::Install(eng).UseSource<InjectedInput>();
        Trace::SetCapture(true);
        Trace::ClearCaptured();
    }
    void TearDown() override {
        // Trace capture and the virtual screen are static, so they are undone here or they would
        // carry over into the next test.
        Trace::SetCapture(false);
        Trace::ClearCaptured();
        Screen::Reset();
    }

    void RegisterPanel(const std::string& name, std::vector<std::string> buttons, int* builds = nullptr) {
        // The builder runs later, on the first fetch, so name and buttons are captured by copy.
        // builds is a plain pointer, and its counter must live as long as popups may still be
        // built.
        ui->RegisterPopup(name, [name, buttons, builds](UIManager&, GameObject& root) {
            if (builds) ++*builds;
            PanelDef def;
            def.title = name;
            def.body = "body of " + name;
            def.buttons = buttons;
            return UiWidgets::CreatePanelPopup(root, name, def);
        });
    }
    /// Taps the centre of the popup's button through the pointer.
    void TapButton(Popup& popup, const std::string& button) {
        Button* b = popup.FindButton(button);
        ASSERT_NE(b, nullptr) << button;
        Rect r = b->gameObject().GetComponent<RectTransform>()->WorldRect();
        Vec2 centre{r.x + r.width / 2, r.y + r.height / 2};
        // Confirms that a tap at this point would reach the button, so a covered button fails here
        // with a clear reason instead of as a missing action later. A failed ASSERT leaves just
        // this helper; the calling test goes on.
        ASSERT_EQ(EventSystem::current()->Raycast(centre), &b->gameObject()) << "the button is not on top";
        input->Tap(centre);
        eng.StepFrames(2);
    }
    static std::vector<nlohmann::ordered_json> TraceOf(const std::string& kind) {
        std::vector<nlohmann::ordered_json> out;
        for (auto& line : Trace::Captured())
            if (line["kind"] == kind) out.push_back(line);
        return out;
    }
};

TEST_F(UiManagerFixture, APopupFetchedByNameRunsItsBoundActionWhenItsButtonIsTapped) {
    int builds = 0;
    RegisterPanel("GameWInPopup", {"Next"}, &builds);
    EXPECT_EQ(builds, 0);  // built on first fetch only
    Popup* popup = ui->GetPopup("GameWInPopup");
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(ui->GetPopup("GameWInPopup"), popup);
    EXPECT_EQ(builds, 1);
    EXPECT_FALSE(popup->IsVisible());

    int next = 0;
    popup->SetButtonAction([&] { ++next; });
    popup->SetButtonAction([&] { next += 10; });  // rebinding replaces
    popup->Show();
    eng.Step();
    EXPECT_TRUE(popup->IsVisible());
    TapButton(*popup, "Next");
    // 10 shows that the first action is gone; had both run, the result would be 11.
    EXPECT_EQ(next, 10);
    EXPECT_FALSE(popup->IsVisible());  // a button press closes the popup

    auto shown = TraceOf("popup_shown");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]["popup"], "GameWInPopup");
    auto pressed = TraceOf("popup_button");
    ASSERT_EQ(pressed.size(), 1u);
    EXPECT_EQ(pressed[0]["popup"], "GameWInPopup");
    EXPECT_EQ(pressed[0]["button"], "Next");
}

TEST_F(UiManagerFixture, NamedButtonsRunTheirOwnActions) {
    RegisterPanel("ConsentPopup", {"Accept", "Decline"});
    struct Case {
        const char* tapped;
        int wantAccept, wantDecline;
    };
    for (const Case c : {Case{"Accept", 1, 0}, Case{"Decline", 0, 1}}) {
        SCOPED_TRACE(c.tapped);
        int accept = 0, decline = 0;
        // The second round gets the popup built in the first, hidden again by its tap. Its actions
        // are bound anew, which matters because the old ones refer to counters of the finished
        // round.
        Popup* popup = ui->GetPopup("ConsentPopup");
        ASSERT_NE(popup, nullptr);
        EXPECT_TRUE(popup->SetButtonAction("Accept", [&] { ++accept; }));
        EXPECT_TRUE(popup->SetButtonAction("Decline", [&] { ++decline; }));
        popup->Show();
        eng.Step();
        TapButton(*popup, c.tapped);
        EXPECT_EQ(accept, c.wantAccept);
        EXPECT_EQ(decline, c.wantDecline);
    }
    CaptureLog cap;
    EXPECT_FALSE(ui->GetPopup("ConsentPopup")->SetButtonAction("Maybe", [] {}));
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "no button named 'Maybe'"));
}

TEST_F(UiManagerFixture, APopupStopsTapsReachingWhatLiesBeneath) {
    GameObject* hud = UiWidgets::CreateCanvas(*scene, "Hud");
    int boosters = 0;
    Button* booster = UiWidgets::CreateButton(*hud, "Booster", "B");
    booster->onClick.AddListener([&] { ++boosters; });
    RegisterPanel("GameOverPopup", {"Retry"});
    Popup* popup = ui->ShowPopup("GameOverPopup");
    ASSERT_NE(popup, nullptr);
    eng.Step();
    input->Tap({20, 20});  // on the booster (it fills the screen) but under the dimmer
    eng.StepFrames(2);
    EXPECT_EQ(boosters, 0);
    EXPECT_TRUE(popup->IsVisible());
    popup->Hide();
    input->Tap({20, 20});
    eng.StepFrames(2);
    EXPECT_EQ(boosters, 1);
}

TEST_F(UiManagerFixture, AnUnknownPopupNameLogsAndReturnsNull) {
    CaptureLog cap;
    EXPECT_EQ(ui->GetPopup("NoSuchPopup"), nullptr);
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "no popup named 'NoSuchPopup'"));
    EXPECT_EQ(ui->ShowPopup("NoSuchPopup"), nullptr);
    EXPECT_TRUE(TraceOf("popup_shown").empty());
}

TEST_F(UiManagerFixture, ABuilderThatFailsLogsAndReturnsNull) {
    // Two ways for a builder to fail: no object returned, or an exception. Both become a logged
    // error and a null result, so a caller has one thing to check.
    ui->RegisterPopup("Empty", [](UIManager&, GameObject&) -> GameObject* { return nullptr; });
    ui->RegisterPopup("Throws", [](UIManager&, GameObject&) -> GameObject* { throw std::runtime_error("no texture"); });
    CaptureLog cap;
    EXPECT_EQ(ui->GetPopup("Empty"), nullptr);
    EXPECT_EQ(ui->GetPopup("Throws"), nullptr);
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "popup 'Empty' made no object"));
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "no texture"));
}

TEST_F(UiManagerFixture, APopupIsBuiltAgainAfterItsSceneWasReloaded) {
    int builds = 0;
    RegisterPanel("PopupSettings", {"Close"}, &builds);
    Popup* first = ui->GetPopup("PopupSettings");
    ASSERT_NE(first, nullptr);
    // A Ref notices the destruction, which a raw pointer cannot; first dangles after the reload.
    Ref<Popup> firstRef = first;
    eng.scenes().LoadSceneNow("Test");
    EXPECT_TRUE(firstRef.IsEmpty());
    // The registration outlives the scene although the built popup does not, so the fetch runs the
    // builder again, in the newly loaded scene.
    Popup* second = ui->GetPopup("PopupSettings");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(&second->gameObject().scene(), eng.scenes().active());
}

TEST_F(UiManagerFixture, SignalsReachTheirSubscribersUntilTheyUnsubscribe) {
    std::vector<std::string> heard;
    SignalToken match = ui->Subscribe("Gameplay", "Match", [&](const Signal& s) { heard.push_back("match:" + s.message); });
    SignalToken all = ui->SubscribeCategory("Gameplay", [&](const Signal& s) { heard.push_back("any:" + s.name); });
    // Same signal name in another category; it must hear nothing, since category and name both
    // have to match.
    ui->Subscribe("Menu", "Match", [&](const Signal&) { heard.push_back("wrong category"); });

    ui->SendSignal("Gameplay", "Match", "3");
    ui->SendSignal("Gameplay", "Select");
    // The named and the category-wide subscriber both hear Match, in the order they subscribed;
    // Select reaches just the second.
    EXPECT_EQ(heard, (std::vector<std::string>{"match:3", "any:Match", "any:Select"}));

    heard.clear();
    EXPECT_TRUE(ui->Unsubscribe(match));
    EXPECT_FALSE(ui->Unsubscribe(match));
    ui->SendSignal("Gameplay", "Match", "4");
    EXPECT_EQ(heard, (std::vector<std::string>{"any:Match"}));

    heard.clear();
    ui->Unsubscribe(all);
    ui->SendSignal("Gameplay", "Match");
    EXPECT_TRUE(heard.empty());
}

TEST_F(UiManagerFixture, ASubscriptionWithAnOwnerEndsWhenTheOwnerIsDestroyed) {
    GameObject* owner = scene->CreateGameObject("Listener");
    int heard = 0;
    // The owner's handle ties the subscription to the object, so no token has to be kept for
    // unsubscribing.
    ui->Subscribe("Gameplay", "Match", [&](const Signal&) { ++heard; }, owner->Handle());
    ui->SendSignal("Gameplay", "Match");
    Destroy(owner);
    eng.Step();
    ui->SendSignal("Gameplay", "Match");
    EXPECT_EQ(heard, 1);
}

TEST_F(UiManagerFixture, HandlersMayUnsubscribeAndSendWhileASignalIsDelivered) {
    std::vector<std::string> heard;
    // Declared ahead of the first handler, which captures it by reference and reads it when the
    // signal runs, after the token has been assigned below.
    SignalToken second;
    ui->Subscribe("G", "A", [&](const Signal&) {
        heard.push_back("first");
        ui->Unsubscribe(second);  // the later subscriber no longer hears this signal
        ui->SendSignal("G", "B");
    });
    second = ui->Subscribe("G", "A", [&](const Signal&) { heard.push_back("second"); });
    ui->Subscribe("G", "B", [&](const Signal&) { heard.push_back("nested"); });
    ui->SendSignal("G", "A");
    // Both entries are there without a step: the inner signal is delivered before the outer send
    // returns.
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "nested"}));
}

TEST_F(UiManagerFixture, TheTraceReceivesSignalAndPopupLines) {
    RegisterPanel("DebugOptions", {"Close"});
    ui->SendSignal("Timer", "Pulse", "10");
    ui->ShowPopup("DebugOptions");
    ui->HidePopup("DebugOptions");
    std::vector<std::string> kinds;
    for (auto& line : Trace::Captured()) kinds.push_back(line["kind"].get<std::string>());
    // No frame is stepped here: each call writes its line at once, so the lines keep the order of
    // the calls.
    EXPECT_EQ(kinds, (std::vector<std::string>{"signal", "popup_shown", "popup_hidden"}));
    auto signal = TraceOf("signal").at(0);
    EXPECT_EQ(signal["category"], "Timer");
    EXPECT_EQ(signal["name"], "Pulse");
    EXPECT_EQ(signal["message"], "10");
}

TEST_F(UiManagerFixture, ViewsShowAndHideByName) {
    GameObject* hud = UiWidgets::CreateCanvas(*scene, "Hud");
    GameObject* view = UiWidgets::CreateElement(*hud, "LevelSelect");
    ui->RegisterView("LevelSelect", view);
    EXPECT_TRUE(ui->HideView("LevelSelect"));
    // Hiding a view deactivates the registered object itself, so activeSelf and IsViewVisible
    // agree.
    EXPECT_FALSE(view->activeSelf());
    EXPECT_FALSE(ui->IsViewVisible("LevelSelect"));
    EXPECT_TRUE(ui->ShowView("LevelSelect"));
    EXPECT_TRUE(ui->IsViewVisible("LevelSelect"));
    CaptureLog cap;
    EXPECT_FALSE(ui->ShowView("Shop"));
    EXPECT_TRUE(cap.Contains(LogLevel::Error, "no view named 'Shop'"));
}

TEST_F(UiManagerFixture, TheLastShownPopupLiesOnTop) {
    RegisterPanel("First", {"One"});
    RegisterPanel("Second", {"Two"});
    // Built in the reverse of the order in which they are first shown, so build order and show
    // order would give different winners.
    Popup* second = ui->GetPopup("Second");
    Popup* first = ui->GetPopup("First");
    ASSERT_TRUE(first && second);
    first->Show();
    second->Show();
    eng.Step();
    // The middle of the 540 x 960 screen, which both popups cover. The hit may be any element
    // inside the popup, so it is checked by ancestry and not by identity.
    EXPECT_EQ(EventSystem::current()->Raycast({270, 480})->IsChildOf(second->gameObject()), true);
    second->Hide();
    first->Hide();
    second->Show();
    first->Show();
    eng.Step();
    EXPECT_EQ(EventSystem::current()->Raycast({270, 480})->IsChildOf(first->gameObject()), true);
}

}  // namespace
