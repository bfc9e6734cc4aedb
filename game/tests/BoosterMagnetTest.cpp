/*
 * Plays the magnet on chosen heaps and checks which items leave the heap and which slots they
 * take. An item counts as taken once its collider is off, even in flight, so the tests look right
 * after the magnet plays and settle only where landing or matching matters. Slots and counts come
 * straight from the controller. The fixture's Play starts a new level and replaces gc, so one test
 * can run several cases but must fetch its item pointers again each time.
 */
#include "GameFixture.h"

#include "Core/Data/BoosterMagnet.h"

#include "engine/physics/Collider.h"

#include <set>

using namespace trayful;
using trayfultest::GameFixture;

namespace {

struct MagnetTest : GameFixture {
    GameplayController* gc = nullptr;
    void SetUp() override { SetUpGame(); }
    void Play(std::vector<Items> plan) {
        gc = PlayPlan(std::move(plan));
        ASSERT_NE(gc, nullptr);
        eng->StepSeconds(2.1);
    }
    // Keeps the order of the controller's list and skips empty references. Items already matched
    // away can still be listed, so a caller that wants only the box's contents also checks
    // activeSelf.
    std::vector<SelectItemTest*> Spawned(const std::string& kind) const {
        std::vector<SelectItemTest*> out;
        for (auto& ref : gc->_levelObjects)
            if (ref && ref->gameObject().name == kind) out.push_back(ref.Get());
        return out;
    }
    static bool OutOfHeap(const SelectItemTest* item) {
        return !item->gameObject().GetComponent<engine::Collider>()->enabled();
    }
    // The first item's id stands for the whole kind, so at least one must have spawned. A kind
    // without an entry counts as 0.
    int32_t TrayCount(const std::string& kind) {
        auto n = gc->matchDictionary.find(Spawned(kind).front()->id);
        return n != gc->matchDictionary.end() ? n->second : 0;
    }
};

}  // namespace

TEST_F(MagnetTest, PullsTheFirstThreeHeapItemsOfTheObjectiveInSpawnOrder) {
    struct Case {
        int inBox;
        int pulled;
    };
    const Case cases[] = {{5, 3}, {2, 2}, {0, 0}};
    for (const Case& c : cases) {
        // Pears spawn before and after the apples, so spawn order is not list order of kinds.
        Play({Defined("Pear", 3, false), Defined("Apple", c.inBox, true), Defined("Pear", 3, false)});
        // With a single goal kind the random choice has one outcome, which makes the pull
        // predictable.
        ASSERT_EQ(gc->GetRandomObjective(), "Apple");
        BoosterMagnet magnet;
        magnet.Play();
        std::vector<SelectItemTest*> apples = Spawned("Apple");
        // Pulled apples stay in the list, so the full number is expected and the lowest indices
        // are the pulled ones.
        ASSERT_EQ(apples.size(), static_cast<size_t>(c.inBox));
        for (int i = 0; i < c.inBox; ++i) {
            bool taken = i < c.pulled;
            EXPECT_EQ(OutOfHeap(apples[i]), taken) << c.inBox << " in the box, apple " << i;
            if (taken) { EXPECT_EQ(gc->objectInPanel[i].selectedItem.Get(), apples[i]) << "side by side, in spawn order"; }
        }
        // Slots fill from 0, so the first empty index equals the number pulled. This has to be
        // read before Settle, which lets three apples match away.
        EXPECT_EQ(gc->GetEmptySlotIndex(), c.pulled);
        EXPECT_EQ(TraceOf("booster").back()["pulled"], c.pulled);
        Settle(*gc);
        std::vector<std::string> tray(7, "");
        // Two pulled apples give two names and five empty slots; with three the condition is false
        // at once and the tray stays empty.
        for (int i = 0; i < c.pulled && c.pulled < 3; ++i) tray[i] = "Apple";
        EXPECT_EQ(Tray(*gc), tray) << c.inBox << " in the box: three apples match away, fewer stay";
    }
}

TEST_F(MagnetTest, DoesNothingOnceEveryObjectiveIsGone) {
    // The second entry is no goal: three apples finish the objective and three more stay behind as
    // something the magnet could wrongly take.
    Play({Defined("Apple", 3, true), Defined("Apple", 3, false)});
    for (int i = 0; i < 3; ++i) PickAndSettle(*gc, "Apple");
    ASSERT_TRUE(gc->objectives().empty());
    BoosterMagnet magnet;
    magnet.Play();
    for (SelectItemTest* apple : Spawned("Apple"))
        if (apple->gameObject().activeSelf()) { EXPECT_FALSE(OutOfHeap(apple)) << "the three apples left stay in the box"; }
    EXPECT_EQ(gc->GetEmptySlotIndex(), 0);
    EXPECT_EQ(TraceOf("booster").back()["item"], "");
}

TEST_F(MagnetTest, SkipsApplesAlreadyTakenFromTheHeap) {
    for (bool landed : {false, true}) {
        Play({Defined("Apple", 6, true)});
        std::vector<SelectItemTest*> apples = Spawned("Apple");
        gc->SelectItem(*apples[0]);
        // Without settling, the first apple is still on its way when the magnet plays.
        if (landed) Settle(*gc);
        BoosterMagnet magnet;
        magnet.Play();
        std::set<SelectItemTest*> inTray;
        for (auto& slot : gc->objectInPanel)
            if (!slot.isFree) inTray.insert(slot.selectedItem.Get());
        // Checked before the match resolves, so all four apples still hold slots. The set ignores
        // which slot each one has.
        EXPECT_EQ(inTray, (std::set<SelectItemTest*>{apples[0], apples[1], apples[2], apples[3]}))
            << (landed ? "landed" : "flying") << ": the next three from the heap join the first";
        EXPECT_EQ(TrayCount("Apple"), 4) << "each apple counted once";
    }
}

TEST_F(MagnetTest, NeverPullsMoreThanTheFreeSlots) {
    // All six differ, so the picks below never match and each keeps its slot.
    const char* fillers[] = {"Pear", "Plum", "Lemon", "Lime", "Star", "Heart"};
    for (int occupied : {4, 5, 6}) {
        std::vector<Items> plan{Defined("Apple", 6, true)};
        for (const char* k : fillers) plan.push_back(Defined(k, 3, false));
        Play(plan);
        for (int i = 0; i < occupied; ++i) PickAndSettle(*gc, fillers[i]);
        // The fillers' picks are traced too, so only the difference belongs to the magnet.
        const size_t picksBefore = TraceOf("pick").size();
        BoosterMagnet magnet;
        magnet.Play();
        // With 4, 5 and 6 of the seven slots taken this gives 3, 2 and 1.
        const int expected = std::min(3, 7 - occupied);
        EXPECT_EQ(TraceOf("pick").size() - picksBefore, static_cast<size_t>(expected)) << occupied << " slots taken";
        int out = 0;
        for (SelectItemTest* apple : Spawned("Apple")) out += OutOfHeap(apple);
        EXPECT_EQ(out, expected) << occupied << " slots taken: no apple is left frozen outside the tray";
        EXPECT_EQ(TrayCount("Apple"), expected);
    }
}
