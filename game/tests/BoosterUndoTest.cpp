/*
 * Runs the undo booster in a live game scene and checks that it takes back the item in the
 * rightmost occupied slot only once that item has settled. A test starts a plan, moves items from
 * the heap to the tray, calls BoosterUndo::Play and steps the engine while the item flies. The
 * checks read the controller's shared state: slots in objectInPanel, tray counts by item id in
 * matchDictionary and remaining goals in objectives. A refused undo shows as a reason in the last
 * "booster" trace. The fixture's Play must come first, because the count helpers read the
 * controller it stores.
 */
#include "GameFixture.h"

#include "Core/Data/BoosterUndo.h"
#include "Core/Presenter/PrefabLibrary.h"
#include "Scenes/GameplayScene.h"

#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

#include <glm/glm.hpp>

using namespace trayful;
using trayfultest::GameFixture;

namespace {

struct UndoTest : GameFixture {
    GameplayController* gc = nullptr;
    void SetUp() override { SetUpGame(); }
    // The fatal assertion returns from this helper only, not from the calling test. A test may
    // call it again for another round, which replaces gc, so item pointers are fetched after the
    // call.
    void Play(std::vector<Items> plan) {
        gc = PlayPlan(std::move(plan));
        ASSERT_NE(gc, nullptr);
        eng->StepSeconds(2.1);
    }
    // Pads the names with empty strings up to kSlots, so a test lists only the occupied slots from
    // the left and the comparison still covers the free ones.
    static std::vector<std::string> TrayOf(std::vector<std::string> kinds) {
        kinds.resize(GameplayLayout::kSlots, "");
        return kinds;
    }
    // Needs both an enabled collider and a non-kinematic body, so it turns false as soon as either
    // one is switched off.
    static bool InPhysics(const SelectItemTest& item) {
        return item.gameObject().GetComponent<engine::Collider>()->enabled() &&
               !item.gameObject().GetComponent<engine::Rigidbody>()->isKinematic;
    }
    // Uses find rather than operator[], so asking about an item does not add an entry to the
    // dictionary. A missing entry counts as 0.
    int32_t TrayCount(const SelectItemTest& item) {
        auto n = gc->matchDictionary.find(item.id);
        return n != gc->matchDictionary.end() ? n->second : 0;
    }
    // Returns -1 when the kind has no entry, which keeps "not an open goal" apart from a count of
    // 0.
    int32_t Remaining(const std::string& kind) {
        auto n = gc->objectives().find(kind);
        return n != gc->objectives().end() ? n->second : -1;
    }
    // Looks at the newest "booster" line only. No line at all and a line without a reason both
    // give an empty string.
    std::string LastReason() {
        auto lines = TraceOf("booster");
        return lines.empty() ? "" : lines.back().value("reason", "");
    }
    /// Between the box's walls (the scene fits the box's width to the view).
    bool InsideTheBox(engine::Vec3 p) const {
        // Compares against the inner faces of the walls, such as the max x of Left and the min x
        // of Right. The floor allows 0.1 of slack below its top, and height has no upper bound.
        engine::GameObject* box = eng->Find("Box");
        auto wall = [box](const char* name) { return box->FindChild(name)->GetComponent<engine::Collider>()->bounds(); };
        return p.x > wall("Left").max().x && p.x < wall("Right").min().x && p.z > wall("Front").max().z &&
               p.z < wall("Back").min().z && p.y > wall("Floor").max().y - 0.1f;
    }
    /// Steps until the slot is free (at most `limit` seconds); returns the seconds it took.
    double UntilFree(size_t slot, double limit = 2) {
        // Measured in unscaled time, so the time scale does not affect it. The result is 0 if the
        // slot is already free, and on a timeout it is about `limit` without a failure.
        double start = eng->time().unscaledTime;
        while (!gc->objectInPanel[slot].isFree && eng->time().unscaledTime - start < limit) eng->Step();
        return eng->time().unscaledTime - start;
    }
};

}  // namespace

TEST_F(UndoTest, EmptyTrayDoesNothing) {
    Play({Defined("Apple", 3, true)});
    SelectItemTest* apple = HeapItem(*gc, "Apple");
    BoosterUndo undo;
    undo.Play();
    // The extra second gives a delayed effect of the refused undo time to show before the checks.
    eng->StepSeconds(1);
    EXPECT_EQ(Tray(*gc), TrayOf({}));
    EXPECT_EQ(Remaining("Apple"), 3);
    EXPECT_TRUE(gc->matchDictionary.empty());
    EXPECT_TRUE(InPhysics(*apple));
    EXPECT_EQ(LastReason(), "empty tray");
}

TEST_F(UndoTest, ItemInTheRightmostSlotFliesBackOverTheBox) {
    // As a goal, Star goes from 3 to 2 on landing and back to 3 on return. As a plain item it has
    // no goal entry, so it must read -1 at the end.
    for (bool objective : {true, false}) {
        Play({Defined("Apple", 3, true), Defined("Pear", 3, true), Defined("Star", 3, objective)});
        for (const char* k : {"Apple", "Pear", "Star"}) PickAndSettle(*gc, k);
        ASSERT_EQ(Tray(*gc), TrayOf({"Apple", "Pear", "Star"}));
        SelectItemTest* star = gc->objectInPanel[2].selectedItem.Get();
        const int32_t remaining = Remaining("Star");
        ASSERT_EQ(TrayCount(*star), 1);

        BoosterUndo undo;
        undo.Play();
        EXPECT_FALSE(InPhysics(*star)) << "out of reach of taps and physics while it flies back";
        EXPECT_EQ(gc->StateOf(*star), TrayState::Returning);
        EXPECT_FALSE(gc->objectInPanel[2].isFree) << "the slot stays taken during the flight";
        // Calls the controller directly, so the item's state has to refuse the tap and not just
        // the disabled collider.
        gc->SelectItem(*star);
        EXPECT_EQ(gc->StateOf(*star), TrayState::Returning) << "a tap on its way back takes nothing";
        double took = UntilFree(2);
        EXPECT_TRUE(InPhysics(*star)) << "back under physics once over the box";
        EXPECT_EQ(gc->StateOf(*star), TrayState::Heap);
        // The tolerance is 0.025 seconds, because UntilFree can only stop on a whole step.
        EXPECT_NEAR(took, gc->timeToLeft, 1.5 / 60);
        // At the end of the flight: over the spawn area at height 3, upright, at the template's scale.
        engine::Vec3 p = star->transform().position();
        engine::Bounds area = gc->spawnpoint->GetComponent<engine::Collider>()->bounds();
        EXPECT_NEAR(p.y, BoosterUndo::kReturnHeight, 1e-4f);
        EXPECT_GE(p.x, area.min().x - 1e-4f);
        EXPECT_LE(p.x, area.max().x + 1e-4f);
        EXPECT_GE(p.z, area.min().z - 1e-4f);
        EXPECT_LE(p.z, area.max().z + 1e-4f);
        engine::Vec3 e = star->transform().eulerAngles();
        // Comparing sines lets 0 and 360 degrees both count as upright, so an angle such as
        // 359.999 does not fail.
        EXPECT_NEAR(glm::length(glm::sin(glm::radians(e))), 0, 1e-3f) << "upright";
        engine::Vec3 tplScale = PrefabLibrary::FindTemplate("Star")->transform.localScale;
        EXPECT_NEAR(glm::length(star->transform().localScale - tplScale), 0, 1e-4f);
        EXPECT_EQ(TrayCount(*star), 0);
        EXPECT_EQ(Remaining("Star"), objective ? remaining + 1 : -1);
        EXPECT_EQ(Tray(*gc), TrayOf({"Apple", "Pear"})) << "the other items stay where they are";
        // From there physics alone moves it: it falls into the box.
        eng->StepSeconds(3);
        EXPECT_TRUE(InsideTheBox(star->transform().position()));
        EXPECT_LT(star->transform().position().y, BoosterUndo::kReturnHeight - 0.5f);
    }
}

TEST_F(UndoTest, DoesNothingWhileTheRightmostItemIsFlyingOrGathering) {
    struct Case {
        const char* name;
        std::vector<const char*> settled;
        const char* picked;  // picked last; the undo comes before it has settled
        bool waitForMatch;   // undo while the match gathers rather than during the flight
        std::vector<std::string> after;
    };
    // In the first case Star is still in flight and later settles as the third item. In the second
    // the picked Apple completes three, so once the match is done only Pear remains.
    const Case cases[] = {
        {"flying in", {"Apple", "Pear"}, "Star", false, {"Apple", "Pear", "Star"}},
        {"being gathered", {"Pear", "Apple", "Apple"}, "Apple", true, {"Pear"}},
    };
    for (const Case& c : cases) {
        Play({Defined("Apple", 3, true), Defined("Pear", 3, true), Defined("Star", 3, true)});
        for (const char* k : c.settled) PickAndSettle(*gc, k);
        SelectItemTest* last = HeapItem(*gc, c.picked);
        gc->SelectItem(*last);
        eng->Step();
        // Steps at most 120 times until the match is traced, and does not step at all for the
        // flight case. The assertion below then confirms that the undo comes at the intended
        // moment.
        for (int i = 0; c.waitForMatch && TraceOf("match").empty() && i < 120; ++i) eng->Step();
        ASSERT_EQ(TraceOf("match").empty(), !c.waitForMatch) << c.name;
        BoosterUndo undo;
        undo.Play();
        EXPECT_EQ(LastReason(), "item still moving") << c.name;
        EXPECT_FALSE(InPhysics(*last)) << c.name;
        Settle(*gc);
        EXPECT_EQ(Tray(*gc), TrayOf(c.after)) << c.name;
        // One Star landing takes 3 down to 2. Three Apple landings finish that goal, its entry is
        // gone and Remaining gives -1.
        EXPECT_EQ(Remaining(c.picked), c.waitForMatch ? -1 : 2) << c.name << ": its landing counted once";
    }
}

TEST_F(UndoTest, ItemOnItsWayBackIsNotTakenAgain) {
    Play({Defined("Apple", 3, true), Defined("Pear", 3, true)});
    PickAndSettle(*gc, "Apple");
    PickAndSettle(*gc, "Pear");
    BoosterUndo undo;
    undo.Play();
    eng->Step();
    undo.Play();
    EXPECT_EQ(LastReason(), "item already returning");
    UntilFree(1);
    eng->StepSeconds(1);
    // Landing takes Pear from 3 to 2 and the return restores 3. Taking it back twice would give 4.
    EXPECT_EQ(Remaining("Pear"), 3) << "one landing, one return";
    EXPECT_EQ(gc->matchDictionary[gc->objectInPanel[0].selectedItem->id], 1);
    EXPECT_EQ(Tray(*gc), TrayOf({"Apple"}));
}

TEST_F(UndoTest, TrayMoveDuringTheFlightFreesTheSlotTheItemWasMovedTo) {
    // Undo the pear of [Apple, Pear], then pick an apple: making room moves the returning pear to
    // slot 2 and gives slot 1 to the new apple.
    Play({Defined("Apple", 3, true), Defined("Pear", 3, true)});
    PickAndSettle(*gc, "Apple");
    PickAndSettle(*gc, "Pear");
    SelectItemTest* pear = gc->objectInPanel[1].selectedItem.Get();
    BoosterUndo undo;
    undo.Play();
    eng->Step();
    gc->SelectItem(*HeapItem(*gc, "Apple"));
    // Confirms the shift to slot 2, without which the rest of the test would prove nothing.
    ASSERT_EQ(gc->objectInPanel[2].selectedItem.Get(), pear);
    Settle(*gc);
    eng->StepSeconds(0.5);
    // If the return freed the index it started from, slot 1, the new apple would be lost and the
    // pear would stay in slot 2.
    EXPECT_EQ(Tray(*gc), TrayOf({"Apple", "Apple"}));
    EXPECT_EQ(gc->GetObjectIndex(*pear), -1);
    EXPECT_TRUE(InPhysics(*pear));
    eng->StepSeconds(3);
    EXPECT_TRUE(InsideTheBox(pear->transform().position())) << "it ends in the box, not by the tray";
    EXPECT_EQ(Remaining("Pear"), 3);
}
