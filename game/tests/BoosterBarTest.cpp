/*
 * Follows the boosters from stored record to tap: the records load with their behaviours and
 * settings, a press and release plays a booster once, and the freeze signals switch the timer's
 * frost. The fixture starts a small level and lets it run for 2.1 s before a test touches the bar;
 * its helpers find a button, compute the point to tap and count sent signals. Results are read
 * from trace lines, signals and UI state, so the tests depend on the names of scene objects and
 * trace events. The asset test runs without a game, on a resource database of its own.
 */
#include "GameFixture.h"

#include "Core/Data/BoosterAssetTypes.h"
#include "Core/Data/BoosterData.h"
#include "Core/Data/BoosterFan.h"
#include "Core/Data/BoosterFreeze.h"
#include "Core/Data/BoosterMagnet.h"
#include "Core/Data/BoosterUndo.h"
#include "Core/Data/DataAssetTypes.h"
#include "Core/Presenter/BoosterType.h"

#include "engine/core/Scene.h"
#include "engine/log/Log.h"
#include "engine/resources/Resources.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIManager.h"

#include <algorithm>

using namespace trayful;
using trayfultest::GameFixture;

namespace {

struct BoosterBarTest : GameFixture {
    GameplayController* gc = nullptr;
    void SetUp() override {
        SetUpGame();
        // The three apples are the goal, which gives the magnet exactly the three items that the
        // tap test expects it to pick.
        gc = PlayPlan({Defined("Apple", 3, true), Defined("Pear", 3, false)});
        ASSERT_NE(gc, nullptr);
        eng->StepSeconds(2.1);
    }
    // Returns null when the bar, the named child or its Button is absent, so callers assert the
    // result before using it.
    engine::Button* BoosterButton(const std::string& name) const {
        engine::GameObject* bar = eng->Find("Boosters");
        engine::GameObject* go = bar ? bar->FindChild(name) : nullptr;
        return go ? go->GetComponent<engine::Button>() : nullptr;
    }
    static engine::Vec2 Centre(const engine::Button& b) {
        // The rectangle's x and y are a corner, so half of each size leads to the middle: x 100
        // and width 60 give 130. The button's object must have a RectTransform.
        engine::Rect r = b.gameObject().GetComponent<engine::RectTransform>()->WorldRect();
        return {r.x + r.width / 2, r.y + r.height / 2};
    }
    // The count grows over repeated plays, so tests that expect exact numbers clear the captured
    // trace first.
    static int Count(const std::string& signal) {
        auto s = Signals();
        return static_cast<int>(std::count(s.begin(), s.end(), signal));
    }
};

}  // namespace

TEST(BoosterAssets, ShippedRecordsPlayTheirOwnBehaviourWithTheStoredSettings) {
    engine::Resources db(TRAYFUL_GAME_ASSETS);
    // Capturing starts before the registrations and loads, so the check for errors further down
    // covers them all.
    engine::CaptureLog log;
    ASSERT_TRUE(RegisterDataAssetTypes(db));
    ASSERT_TRUE(RegisterBoosterTypes(db));
    auto behaviourOf = [&](const char* name) { return db.LoadPath<BoosterData>(std::string("Data/Boosters/") + name)->behaviour.Get(); };
    // The cast gives null if the record holds another booster's behaviour, so the non-null checks
    // prove that record and type belong together.
    auto* fan = dynamic_cast<BoosterFan*>(behaviourOf("Fan"));
    auto* freeze = dynamic_cast<BoosterFreeze*>(behaviourOf("Freeze"));
    ASSERT_NE(fan, nullptr);
    ASSERT_NE(freeze, nullptr);
    EXPECT_NE(dynamic_cast<BoosterMagnet*>(behaviourOf("Magnet")), nullptr);
    EXPECT_NE(dynamic_cast<BoosterUndo*>(behaviourOf("Undo")), nullptr);
    EXPECT_FLOAT_EQ(fan->explosionPower, 200.0f) << "tuned so the heap visibly scatters (FanHeapTest)";
    EXPECT_FLOAT_EQ(fan->explosionRadius, 5.0f);
    EXPECT_EQ(freeze->TimeFreeze, 5);
    EXPECT_TRUE(log.Messages(engine::LogLevel::Error).empty());
    EXPECT_FALSE(RegisterBoosterTypes(db)) << "a second registration is refused";
}

TEST_F(BoosterBarTest, FourButtonsEachPlayTheirBoosterWhenTapped) {
    const char* names[] = {"Fan", "Freeze", "Magnet", "Undo"};
    // Starts left of any on-screen centre, so the first button passes and each later one must lie
    // to the right of the one before.
    float lastX = -1;
    for (const char* name : names) {
        engine::Button* button = BoosterButton(name);
        ASSERT_NE(button, nullptr) << name;
        auto* type = button->gameObject().GetComponent<BoosterType>();
        ASSERT_NE(type, nullptr) << name;
        ASSERT_NE(type->boosterData, nullptr) << name;
        EXPECT_EQ(type->boosterData->dataName, name);
        EXPECT_EQ(type->button(), button);
        EXPECT_GT(Centre(*button).x, lastX) << name << ": left to right along the bar";
        lastX = Centre(*button).x;

        // Clearing for each booster leaves just this tap's lines, so a count of 1 rules out a
        // double play.
        engine::Trace::ClearCaptured();
        input->PointerDown(Centre(*button));
        // Press and release each get a step of their own, because the pressed state and tint can
        // be seen only between them.
        eng->Step();
        EXPECT_EQ(button->state(), engine::ButtonState::Pressed) << name;
        EXPECT_EQ(button->target()->tint(), button->colors.pressed) << name << ": the pressed look";
        input->PointerUp(Centre(*button));
        eng->Step();
        auto lines = TraceOf("booster");
        ASSERT_EQ(lines.size(), 1u) << name << ": one tap, one play";
        EXPECT_EQ(lines[0]["booster"], name);
        EXPECT_EQ(TraceOf("pick").size(), std::string(name) == "Magnet" ? 3u : 0u) << name << ": only the magnet picks items";
    }
}

TEST_F(BoosterBarTest, FrostCoversTheTimerFromFreezeOnToFreezeOff) {
    engine::GameObject* timer = eng->Find("Timer");
    ASSERT_NE(timer, nullptr);
    engine::GameObject* background = timer->FindChild("Timer background");
    ASSERT_NE(background, nullptr);
    engine::GameObject* frost = background->FindChild("Frost");
    ASSERT_NE(frost, nullptr);
    // A copy taken before the first signal, so both later comparisons are against the unfrosted
    // colour.
    const engine::Vec4 normal = background->GetComponent<engine::Image>()->color;
    EXPECT_FALSE(frost->activeSelf());
    auto* ui = engine::UIManager::current();
    // The signals are sent by hand first, which tests the frost without a booster; the tap below
    // then tests the whole path.
    ui->SendSignal("Boosters", "FreezeOn");
    EXPECT_TRUE(frost->activeSelf());
    EXPECT_NE(background->GetComponent<engine::Image>()->color, normal);
    ui->SendSignal("Boosters", "FreezeOff");
    EXPECT_FALSE(frost->activeSelf());
    EXPECT_EQ(background->GetComponent<engine::Image>()->color, normal);

    engine::Button* freeze = BoosterButton("Freeze");
    ASSERT_NE(freeze, nullptr);
    input->Tap(Centre(*freeze));
    eng->StepFrames(2);
    EXPECT_TRUE(frost->activeSelf()) << "a tapped freeze frosts the timer";
    // The shipped freeze lasts 5 s, so this lands just after its end.
    eng->StepSeconds(5.1);
    EXPECT_FALSE(frost->activeSelf());
    EXPECT_TRUE(gc->timerIsRunning());
}

TEST_F(BoosterBarTest, BoosterTypeHooksTheButtonOfItsOwnObjectAlsoInAClone) {
    engine::CaptureLog log;
    engine::Scene* scene = eng->scenes().active();
    engine::GameObject* go = scene->CreateGameObject("Extra booster");
    // The Button goes on before the BoosterType, which logs an error when its object has none, as
    // the end of this test shows.
    auto* button = go->AddComponent<engine::Button>();
    auto* type = go->AddComponent<BoosterType>();
    type->boosterData = game->resources().LoadPath<BoosterData>("Data/Boosters/Freeze");
    engine::GameObject* clone = engine::Instantiate(*go, nullptr);
    engine::Trace::ClearCaptured();
    button->onClick.Invoke();
    // If the clone had hooked the original's button, this click would already count 2. If the
    // clone's button also played the original, the next click would bring the count to 3.
    EXPECT_EQ(Count("FreezeOn"), 1);
    clone->GetComponent<engine::Button>()->onClick.Invoke();
    EXPECT_EQ(Count("FreezeOn"), 2) << "the clone plays through its own button, once";
    EXPECT_EQ(clone->GetComponent<BoosterType>()->button(), clone->GetComponent<engine::Button>());

    // The data is removed after the button was hooked, so the error shows that it is looked up at
    // the click.
    type->boosterData = nullptr;
    button->onClick.Invoke();
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "'Extra booster' has no booster"));
    scene->CreateGameObject("No button")->AddComponent<BoosterType>();
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "'No button' has no Button"));
}
