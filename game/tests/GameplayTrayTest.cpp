/*
 * Plays small planned levels on the engine's stepped clock and checks how picked items enter,
 * match in and leave the seven-slot tray, and how that or the clock ends the level. A test usually
 * calls Play, then picks through SelectItem, which returns before the item lands, or
 * PickAndSettle, which waits for it. Results are read from the slots, matchDictionary, the
 * listeners and the captured trace. Where picks alone can't give the wanted state, a test writes
 * slots, objectives or the timer directly.
 */
#include "GameFixture.h"
#include "GameplayTestAccess.h"
#include "Scenes/GameplayScene.h"

#include "engine/feedback/ParticleEffect.h"
#include "engine/physics/Rigidbody.h"
#include "engine/ui/Popup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIManager.h"

using namespace trayful;
using trayfultest::GameFixture;
using Access = GameplayControllerTestAccess;

namespace {

struct TrayTest : GameFixture {
    GameplayController* gc = nullptr;
    void SetUp() override { SetUpGame(); }
    // Stores the controller in gc rather than returning it, because ASSERT_NE compiles only in a
    // function that returns void.
    void Play(std::vector<Items> plan, int seconds = 60) {
        gc = PlayPlan(std::move(plan), seconds);
        ASSERT_NE(gc, nullptr);
        // Right after PlayPlan the timer still stands, so tests that need a running clock must
        // first step past that wait.
        eng->StepSeconds(2.1);  // the timer runs
    }
    std::vector<Items> ThreeEach(std::initializer_list<const char*> kinds, const char* goal = nullptr) {
        std::vector<Items> plan;
        for (const char* k : kinds) plan.push_back(Defined(k, goal && std::string(goal) == k ? 3 : 3, goal && std::string(goal) == k));
        return plan;
    }
    int Count(const std::string& signal) const {
        int n = 0;
        // The comparison adds 0 or 1. Tests that want only the signals of one action clear the
        // capture just before it.
        for (auto& s : Signals()) n += s == signal;
        return n;
    }
    static std::vector<std::string> Free(size_t n) { return std::vector<std::string>(n, ""); }
    // Pads the list to the tray's seven slots, so a comparison also checks that the slots after
    // the listed kinds are free: TrayOf({"Pear"}) expects one Pear and six free slots.
    static std::vector<std::string> TrayOf(std::vector<std::string> kinds) {
        kinds.resize(7, "");
        return kinds;
    }
};

}  // namespace

TEST_F(TrayTest, PickGoesBesideItsKindOrToTheFirstFreeSlot) {
    struct Case {
        std::vector<std::string> before;
        std::string pick;
        std::vector<std::string> expected;
    };
    // With Apple and Pear resting, a second Apple takes slot 1 and pushes Pear to slot 2. Lemon
    // has no kin in the tray, so it takes slot 3, the first free one. No case brings three of a
    // kind together, so no match disturbs the order.
    const Case cases[] = {
        {{"Apple", "Pear"}, "Apple", {"Apple", "Apple", "Pear"}},
        {{"Apple", "Pear", "Star"}, "Lemon", {"Apple", "Pear", "Star", "Lemon"}},
        {{"Apple", "Pear", "Star"}, "Pear", {"Apple", "Pear", "Pear", "Star"}},
    };
    for (const Case& c : cases) {
        // Every case gets a level of its own, so no items are left over from the case before.
        Play({Defined("Apple", 6, false), Defined("Pear", 6, false), Defined("Star", 6, false), Defined("Lemon", 6, false)});
        for (auto& k : c.before) PickAndSettle(*gc, k);
        // SelectItem is called without stepping, so the first check sees the tray before the item
        // has flown in.
        gc->SelectItem(*HeapItem(*gc, c.pick));
        EXPECT_EQ(Tray(*gc), TrayOf(c.expected)) << "picking " << c.pick << ": the slot is reserved at once";
        Settle(*gc);
        EXPECT_EQ(Tray(*gc), TrayOf(c.expected));
        // Resting items stand at their anchors (shifted ones keep their y and z).
        for (size_t i = 0; i < c.expected.size(); ++i) {
            // Only the slots named in expected are visited, and those hold an item, so Get() gives
            // a pointer that can be followed.
            SelectItemTest* item = gc->objectInPanel[i].selectedItem.Get();
            // An item rests at its slot's x plus its kind's own offset from objectData, not at the
            // bare slot position.
            EXPECT_NEAR(item->transform().position().x,
                        gc->objectInPanel[i].gameObject->transform.position().x + item->objectData->position.x, 1e-3);
        }
    }
}

// No frame runs between the picks, so each must see the slot that the one before it reserved. The
// count reaches 3 while all three items are still in the tray: picks are counted at once, but the
// match waits for the landing.
TEST_F(TrayTest, ThreePicksInOneFrameFillTheFirstThreeSlots) {
    Play({Defined("Apple", 6, false)});
    SelectItemTest* a = HeapItem(*gc, "Apple", 0);
    SelectItemTest* b = HeapItem(*gc, "Apple", 1);
    SelectItemTest* c = HeapItem(*gc, "Apple", 2);
    gc->SelectItem(*a);
    gc->SelectItem(*b);
    gc->SelectItem(*c);
    EXPECT_EQ(gc->objectInPanel[0].selectedItem.Get(), a);
    EXPECT_EQ(gc->objectInPanel[1].selectedItem.Get(), b);
    EXPECT_EQ(gc->objectInPanel[2].selectedItem.Get(), c);
    EXPECT_EQ(gc->matchDictionary.at(a->id), 3);
    // From the pick on, the pointer no longer hits the item and physics no longer moves it, which
    // leaves its motion to the flight into the tray.
    EXPECT_FALSE(a->gameObject().GetComponent<engine::Collider>()->enabled());
    EXPECT_TRUE(a->gameObject().GetComponent<engine::Rigidbody>()->isKinematic);
}

TEST_F(TrayTest, SubtractingAKindThatNeverEnteredChangesNothing) {
    Play({Defined("Apple", 3, false), Defined("Pear", 3, false)});
    PickAndSettle(*gc, "Apple");
    // The true argument subtracts. Pear has no entry, so the call must neither create one nor
    // touch Apple's count of 1.
    gc->UpdateObjectInPanel(*HeapItem(*gc, "Pear"), true);
    ASSERT_EQ(gc->matchDictionary.size(), 1u);
    EXPECT_EQ(gc->matchDictionary.begin()->second, 1);
}

TEST_F(TrayTest, PackingMovesItemsLeftInOrderAndSignals) {
    Play({Defined("Apple", 3, false), Defined("Pear", 3, false)});
    SelectItemTest* a = HeapItem(*gc, "Apple");
    SelectItemTest* b = HeapItem(*gc, "Pear");
    // Slots 1 and 3 are filled by hand to leave gaps. selectedItem and isFree describe the same
    // slot and must be set together.
    gc->objectInPanel[1].selectedItem = a;
    gc->objectInPanel[1].isFree = false;
    gc->objectInPanel[3].selectedItem = b;
    gc->objectInPanel[3].isFree = false;
    // Cleared so that the exact comparison below sees only the packing's signals: one for the
    // whole pass, although two items move.
    engine::Trace::ClearCaptured();
    Access::MoveAllObjectsToLeft(*gc);
    EXPECT_EQ(Tray(*gc), TrayOf({"Apple", "Pear"}));
    EXPECT_EQ(Signals(), std::vector<std::string>{"MMFMatch"});
}

// With disable off, the move only changes the position: the item stays active, its slot stays
// taken, and the callback is not called even when the move is over.
TEST_F(TrayTest, GatheringMoveWithoutDisableNeverDisables) {
    Play({Defined("Apple", 3, false)});
    PickAndSettle(*gc, "Apple");
    bool called = false;
    Access::MoveItemToPosition(*gc, 0, {2, 0, 0}, 0.2f, false, [&] { called = true; });
    // One second is well past the 0.2 s move, so a late disable or callback would show.
    eng->StepSeconds(1);
    EXPECT_TRUE(gc->objectInPanel[0].selectedItem->gameObject().activeSelf());
    EXPECT_FALSE(gc->objectInPanel[0].isFree);
    EXPECT_FALSE(called);
    EXPECT_NEAR(gc->objectInPanel[0].selectedItem->transform().position().x, 2, 1e-3);
}

TEST_F(TrayTest, ThirdItemGathersAtTheSecondVanishesAndTheTrayPacks) {
    Play({Defined("Apple", 3, false), Defined("Pear", 3, false)});
    PickAndSettle(*gc, "Pear");
    PickAndSettle(*gc, "Apple");
    PickAndSettle(*gc, "Apple");
    // The two Apples stand in slots 1 and 2. The second one's x is the gathering point, so the
    // first has one slot spacing to travel.
    ASSERT_EQ(Tray(*gc), TrayOf({"Pear", "Apple", "Apple"}));
    SelectItemTest* first = gc->objectInPanel[1].selectedItem.Get();
    SelectItemTest* second = gc->objectInPanel[2].selectedItem.Get();
    float gatherX = second->transform().position().x;
    // Leaves out the signals of the three earlier picks, so the counts at the end belong to the
    // third Apple and its match alone.
    engine::Trace::ClearCaptured();
    SelectItemTest* third = HeapItem(*gc, "Apple");
    gc->SelectItem(*third);
    // It lands, then the three gather over timeWhenMatch with out-quint: well past halfway in a
    // quarter of the time.
    while (TraceOf("match").empty()) eng->Step();
    // Out-quint at a quarter of the time has covered 1 - 0.75^5, about 0.76 of the way, so about
    // 0.24 of a slot spacing is left. A linear move would still have 0.75 left and fail the check.
    eng->StepSeconds(gc->timeWhenMatch * 0.25);
    // Holds the distance still to go to the gathering point, not the distance covered.
    float moved = std::abs(first->transform().position().x - gatherX);
    EXPECT_LT(moved, 0.5f * GameplayLayout::kSlotSpacing);
    Settle(*gc);
    EXPECT_FALSE(first->gameObject().activeSelf());
    EXPECT_FALSE(second->gameObject().activeSelf());
    EXPECT_FALSE(third->gameObject().activeSelf());
    EXPECT_NEAR(first->transform().position().x, gatherX, 1e-3) << "gathered at the second item's x";
    EXPECT_EQ(Tray(*gc), TrayOf({"Pear"}));
    ASSERT_EQ(gc->matchDictionary.size(), 1u) << "counts rebuilt from the tray";
    // All items of a kind share one id, so a Pear still in the heap gives the key of the one in
    // the tray.
    EXPECT_EQ(gc->matchDictionary.begin()->first, HeapItem(*gc, "Pear")->id);
    EXPECT_EQ(Count("MMFMatch"), 1);
    EXPECT_EQ(Count("MMFSelection"), 1);
}

TEST_F(TrayTest, ObjectiveCountsDownCompletesAndTheWinFollowsTwoSecondsLater) {
    Play({Defined("Apple", 3, true), Defined("Pear", 3, false)});
    std::vector<std::string> order;
    // Both listeners write to one list, which shows their order as well as that each fired once.
    gc->onLevelWin.AddListener([&] { order.push_back("event"); });
    gc->onLevelWinEvent.AddListener([&] { order.push_back("scene callback"); });
    std::vector<std::string> shown;
    for (int i = 0; i < 3; ++i) {
        PickAndSettle(*gc, "Apple");
        // Read after the first two picks only, because the third completes the objective. Three
        // Apples asked for, so the label goes 2, then 1.
        if (i < 2) shown.push_back(gc->objectivesList()[0]->quantityText->text);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"2", "1"}));
    EXPECT_TRUE(gc->objectives().empty()) << "the match removed the completed objective";
    EXPECT_FALSE(gc->timerIsRunning());
    EXPECT_TRUE(gc->holdercube->activeSelf());
    EXPECT_TRUE(gc->VictoryParticle->IsPlaying());
    // The clock stops and the particles play at the match itself, but the listeners wait for the
    // popup.
    EXPECT_TRUE(order.empty());
    double wonAt = TraceOf("level_won").at(0)["t"].get<double>();
    // The popup is due 2 s after level_won, so this check also relies on the last PickAndSettle
    // returning within about 0.1 s of the win. The next 0.2 s step then crosses the mark.
    eng->StepSeconds(1.9);
    EXPECT_TRUE(TraceOf("popup_shown").empty());
    eng->StepSeconds(0.2);
    auto popups = TraceOf("popup_shown");
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0]["popup"], "GameWInPopup");
    EXPECT_NEAR(popups[0]["t"].get<double>() - wonAt, 2.0, 0.02);
    EXPECT_EQ(order, (std::vector<std::string>{"event", "scene callback"}));
}

TEST_F(TrayTest, FullTrayWithoutAMatchLoses) {
    Play({Defined("Apple", 3, true), Defined("Pear", 3, false), Defined("Star", 3, false), Defined("Lemon", 3, false)});
    int lost = 0;
    gc->onLevelLose.AddListener([&] { ++lost; });
    // Two each of three kinds fill six slots without a triple. One slot is left, so the level goes
    // on until Lemon takes it.
    for (const char* k : {"Apple", "Apple", "Pear", "Pear", "Star", "Star"}) PickAndSettle(*gc, k);
    EXPECT_EQ(lost, 0);
    PickAndSettle(*gc, "Lemon");
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(gc->timerIsRunning());
    // A loss by full tray also sets the clock to 0, although most of the 60 s were left.
    EXPECT_EQ(gc->timer(), 0);
    auto popups = TraceOf("popup_shown");
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0]["popup"], "GameOverPopup");
}

TEST_F(TrayTest, ClockRunsOutAndTheWarningStartsAtTenSeconds) {
    Play({Defined("Apple", 3, true)}, 60);
    // 10.01 sends nothing this frame; 10.0 does.
    Access::SetTimer(*gc, 10.01f);
    engine::Trace::ClearCaptured();
    // A step of 0.005 s leaves 10.01 at about 10.005, still above the limit.
    eng->Step(0.005);
    EXPECT_EQ(Count("MMFTimer"), 0);
    Access::SetTimer(*gc, 10.0f);
    eng->Step(0.005);
    EXPECT_EQ(Count("MMFTimer"), 1);
    int lost = 0;
    gc->onLevelLose.AddListener([&] { ++lost; });
    eng->StepSeconds(10.2);
    EXPECT_EQ(lost, 1);
    // A signal once a second would give about ten here. More than 500 in some ten seconds needs
    // one on each frame.
    EXPECT_GT(Count("MMFTimer"), 500) << "every frame until the loss";
    EXPECT_EQ(gc->timer(), 0);
}

TEST_F(TrayTest, TimeTextTable) {
    Play({Defined("Apple", 3, true)}, 60);
    struct Case {
        float t;
        const char* shown;
    };
    // The results follow from adding one second and dropping the fraction: 125 becomes 126, shown
    // as 2:06, and 59.5 becomes 60.5, shown as 1:00. Below a minute only two digits of seconds
    // appear, so 5 gives 06, and -0.5 gives 00 rather than a negative time.
    const Case cases[] = {{125, "2:06"}, {59.5f, "1:00"}, {600, "10:01"}, {45.2f, "46"}, {5, "06"}, {-0.5f, "00"}, {60, "1:01"}};
    for (const Case& c : cases) { EXPECT_EQ(GameplayController::FormatTime(c.t), c.shown) << c.t; }
}

TEST_F(TrayTest, SixtySecondLevelShowsOneOhOneBeforeTheTimerStarts) {
    // Calls PlayPlan directly, because Play would step past the moment before the timer starts.
    gc = PlayPlan({Defined("Apple", 3, true)}, 60);
    ASSERT_NE(gc, nullptr);
    EXPECT_FALSE(gc->timerIsRunning());
    EXPECT_EQ(gc->_timerText->text, "1:01");
}

TEST_F(TrayTest, LandingDuringAMatchKeepsTheTrayConsistent) {
    Play({Defined("Apple", 3, false), Defined("Pear", 3, false)});
    PickAndSettle(*gc, "Apple");
    PickAndSettle(*gc, "Apple");
    gc->SelectItem(*HeapItem(*gc, "Apple"));
    while (TraceOf("match").empty()) eng->Step();
    gc->SelectItem(*HeapItem(*gc, "Pear"));  // lands while the Apples are gathering
    Settle(*gc);
    // The count rebuilt after the match must include the Pear that arrived meanwhile, and the
    // packing must bring it to the first slot.
    EXPECT_EQ(Tray(*gc), TrayOf({"Pear"}));
    ASSERT_EQ(gc->matchDictionary.size(), 1u);
    EXPECT_EQ(gc->matchDictionary.begin()->second, 1);
}

TEST_F(TrayTest, RestartKeyReloadsTheSceneWithAFreshController) {
    Play({Defined("Apple", 3, true)});
    // The Ref turns false once its object is destroyed, while the raw gc pointer can't tell and
    // must not be used after the reload.
    engine::Ref<GameplayController> old(gc);
    input->Press(engine::KeyCode::R);
    eng->Step();
    input->Release(engine::KeyCode::R);
    eng->StepFrames(3);
    EXPECT_FALSE(old) << "the old scene is gone";
    GameplayController* fresh = GameplayController::Instance();
    ASSERT_NE(fresh, nullptr);
    EXPECT_FALSE(fresh->levelEnded());
    EXPECT_EQ(fresh->_levelObjects.size(), 3u);
}

TEST_F(TrayTest, ObjectiveOvershotStillCompletesAndShowsZero) {
    Play({Defined("Apple", 3, true)});
    // Three Apples for a goal of 2 take the count through 1, 0 and -1.
    Access::Objectives(*gc).at("Apple") = 2;  // collecting more than asked
    PickAndSettle(*gc, "Apple");
    PickAndSettle(*gc, "Apple");
    // At 0 the objective is still listed: it is removed when a match ends, not when the count runs
    // out.
    EXPECT_EQ(gc->objectives().at("Apple"), 0);
    PickAndSettle(*gc, "Apple");
    EXPECT_TRUE(gc->objectives().empty()) << "-1 at the end of the match completes it";
    EXPECT_TRUE(gc->levelEnded());
    EXPECT_EQ(gc->objectivesList()[0]->quantityText->text, "0") << "never below 0";
}

TEST_F(TrayTest, ALevelEndsOnlyOnce) {
    Play({Defined("Apple", 3, true)});
    int won = 0, lost = 0;
    gc->onLevelWin.AddListener([&] { ++won; });
    gc->onLevelLose.AddListener([&] { ++lost; });
    for (int i = 0; i < 3; ++i) PickAndSettle(*gc, "Apple");
    // Falls within the 2 s between the win and its popup. Stepping 3 s gives both outcomes time to
    // show, and only the win may.
    Access::GameOver(*gc);  // a loss after the win has begun
    eng->StepSeconds(3);
    EXPECT_EQ(won, 1);
    EXPECT_EQ(lost, 0);
    auto popups = TraceOf("popup_shown");
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0]["popup"], "GameWInPopup");
}

TEST_F(TrayTest, InsertionPastTheLastSlotTakesTheFirstFreeSlot) {
    Play({Defined("Apple", 6, false)});
    // The kind's last item stands in the last slot with free slots to its left, as between a
    // match's removal and the packing.
    SelectItemTest* resting = HeapItem(*gc, "Apple");
    gc->SelectItem(*resting);
    Settle(*gc);
    gc->objectInPanel[6].selectedItem = resting;
    gc->objectInPanel[6].isFree = false;
    gc->objectInPanel[0].selectedItem = nullptr;
    gc->objectInPanel[0].isFree = true;
    // The slot after the kind's last item: 6 + 1 = 7, one past the end of the seven slots, so
    // SelectItem must not use it as an index.
    ASSERT_EQ(gc->GetNextSlotIndexToId(resting->id), 7);
    SelectItemTest* next = HeapItem(*gc, "Apple");
    gc->SelectItem(*next);
    EXPECT_EQ(gc->objectInPanel[0].selectedItem.Get(), next);
    Settle(*gc);
    // Compares with the bare slot x, which holds only while Apple's own x offset is practically
    // zero.
    EXPECT_NEAR(next->transform().position().x, gc->objectInPanel[0].gameObject->transform.position().x, 1e-3);
}

TEST_F(TrayTest, PickWithNoFreeSlotGoesBackToTheHeap) {
    Play({Defined("Apple", 3, false), Defined("Pear", 3, false), Defined("Star", 3, false), Defined("Lemon", 3, false)});
    // Seven picks in one frame reserve every slot before anything lands; the eighth finds none.
    for (const char* k : {"Apple", "Apple", "Pear", "Pear", "Star", "Star", "Lemon"}) gc->SelectItem(*HeapItem(*gc, k));
    SelectItemTest* eighth = HeapItem(*gc, "Lemon");
    // The refused pick must undo all it did: the collider comes back on, physics takes over again,
    // and Lemon's count returns from 2 to 1.
    gc->SelectItem(*eighth);
    EXPECT_TRUE(eighth->gameObject().GetComponent<engine::Collider>()->enabled());
    EXPECT_FALSE(eighth->gameObject().GetComponent<engine::Rigidbody>()->isKinematic);
    EXPECT_EQ(gc->matchDictionary.at(eighth->id), 1) << "its count was taken back";
    EXPECT_EQ(HeapItem(*gc, "Lemon"), eighth) << "it can be picked again";
}

TEST_F(TrayTest, AReleaseOverAHudButtonSelectsNoItem) {
    Play({Defined("Apple", 3, true)});
    SelectItemTest* item = HeapItem(*gc, "Apple");
    // Set by hand so that a release which ignored the button would have an item to take. Without
    // it the empty tray would prove nothing.
    gc->selectItem = item;  // highlighted by an earlier hover
    engine::GameObject* settings = eng->Find("Settings button");
    ASSERT_NE(settings, nullptr);
    engine::Rect r = settings->GetComponent<engine::RectTransform>()->WorldRect();
    input->Tap({r.x + r.width / 2, r.y + r.height / 2});
    eng->StepFrames(3);
    EXPECT_EQ(Tray(*gc), TrayOf({})) << "the tap was the button's";
    EXPECT_EQ(TraceOf("popup_shown").size(), 1u) << "the settings popup opened";
}
