// The tray and boosters when taps come while earlier items still fly, as players tap.
#include "GameFixture.h"

#include "Automation/TrayInvariants.h"
#include "Core/Data/BoosterMagnet.h"
#include "Scenes/GameplayScene.h"

#include "engine/ui/Popup.h"
#include "engine/ui/UIManager.h"

#include <glm/glm.hpp>

using namespace trayful;
using trayfultest::GameFixture;

namespace {

// Play sets gc, and the other helpers take it from there, so it has to come first. One rule
// checker serves the whole test.
struct QuickTaps : GameFixture {
    GameplayController* gc = nullptr;
    TrayInvariants rules;
    void SetUp() override { SetUpGame(); }
    void Play(std::vector<Items> plan, int seconds = 90) {
        gc = PlayPlan(std::move(plan), seconds);
        ASSERT_NE(gc, nullptr);
        eng->StepSeconds(2.1);
    }
    /// Steps frames, checking the tray after each.
    void Frames(int n) {
        // The rules are checked after every single frame, so a tray that is wrong for one frame
        // only is still caught, with its frame number.
        for (int i = 0; i < n; ++i) {
            eng->Step();
            for (auto& broken : rules.Check(*gc)) ADD_FAILURE() << "frame " << eng->time().frameCount << ": " << broken;
        }
    }
    // Selects an item without stepping a frame, so two calls in a row are two taps within the same
    // frame.
    void Pick(const std::string& kind) {
        SelectItemTest* item = HeapItem(*gc, kind);
        ASSERT_NE(item, nullptr) << "no " << kind << " in the heap";
        gc->SelectItem(*item);
    }
    int Matches(const std::string& kind) {
        int n = 0;
        // Each comparison adds 0 or 1. The trace keeps events until it is cleared, so a test that
        // plays several rounds clears it after each.
        for (auto& m : TraceOf("match")) n += m["item"] == kind;
        return n;
    }
};

}  // namespace

TEST_F(QuickTaps, ALandingDuringAMatchNeverRemovesAnotherItem) {
    // Pears tapped six frames after the third apple, and on through the apples' match.
    for (int gap : {1, 6, 12}) {
        Play({Defined("Apple", 3, true), Defined("Pear", 9, true)});
        Pick("Apple");
        Pick("Apple");
        Frames(30);
        Pick("Apple");
        // A tap on a full tray takes nothing: the player taps again once there is room.
        for (int picked = 0, frames = 0; picked < 9 && frames < 2000; frames += gap) {
            Frames(gap);
            // With no empty slot the round is skipped without counting a pick, but its frames
            // still count. A tray that never frees a slot therefore ends the loop at 2000 frames,
            // which is 167 rounds for gap 12.
            if (gc->GetEmptySlotIndex() == -1) continue;
            Pick("Pear");
            ++picked;
        }
        Frames(240);
        EXPECT_EQ(Matches("Apple"), 1) << "gap " << gap;
        EXPECT_EQ(Matches("Pear"), 3) << "gap " << gap << ": nine pears, three matches";
        EXPECT_TRUE(gc->levelEnded() && gc->objectives().empty()) << "gap " << gap << ": the level is won";
        engine::Trace::ClearCaptured();
    }
}

TEST_F(QuickTaps, AShiftAimsAFlyingItemAtItsNewSlot) {
    // A, B, A in quick succession: B, still flying, must end at slot 2's rest pose, not beside it.
    for (int gap : {0, 3, 8}) {
        // No kind is a goal and six of each are in the heap, so two apples and a pear neither
        // match nor end the level.
        Play({Defined("Apple", 6, false), Defined("Pear", 6, false)});
        Pick("Apple");
        Frames(gap);
        Pick("Pear");
        Frames(gap);
        Pick("Apple");
        Frames(60);
        // The pear first aims at slot 1. The second apple takes that slot beside its own kind and
        // pushes the pear to slot 2, in mid-flight when the gap is short.
        ASSERT_EQ(Tray(*gc)[0] + Tray(*gc)[1] + Tray(*gc)[2], "AppleApplePear") << "gap " << gap;
        for (size_t i = 0; i < 3; ++i) {
            SelectItemTest* item = gc->objectInPanel[i].selectedItem.Get();
            // The rest pose is the slot's position plus the offset that the item's kind brings
            // along.
            engine::Vec3 rest = gc->objectInPanel[i].gameObject->transform.position() + item->objectData->position.ToVec3();
            EXPECT_NEAR(glm::length(item->transform().position() - rest), 0, 1e-3f) << "gap " << gap << " slot " << i;
            EXPECT_EQ(gc->StateOf(*item), TrayState::Resting);
        }
        for (auto& landed : TraceOf("landed"))
            if (landed["item"] == "Pear") {
                EXPECT_EQ(landed["slot"], 2) << "gap " << gap << ": reported in its own slot";
            }
        engine::Trace::ClearCaptured();
    }
}

TEST_F(QuickTaps, TapsOnTakenItemsChangeNothing) {
    Play({Defined("Apple", 3, false), Defined("Pear", 3, false)});
    // The pointer is kept because a picked item leaves the heap: asking for an apple again would
    // give another one.
    SelectItemTest* apple = HeapItem(*gc, "Apple");
    gc->SelectItem(*apple);
    gc->SelectItem(*apple);  // the same release seen twice, or a magnet on a flying item
    Frames(1);
    gc->SelectItem(*apple);
    // One item counts once, however often it is tapped. If each tap counted, these three would
    // look like a match of three.
    EXPECT_EQ(gc->matchDictionary.at(apple->id), 1);
    EXPECT_EQ(TraceOf("pick").size(), 1u);
    Frames(60);
    EXPECT_EQ(Tray(*gc)[1], "");
}

TEST_F(QuickTaps, MagnetPullsAnOpenObjectiveOnceTheFirstIsDone) {
    for (uint64_t seed = 1; seed <= 6; ++seed) {
        Play({Defined("Apple", 3, true), Defined("Pear", 3, true), Defined("Star", 3, false)});
        // Seeded after the level is built, so the magnet's draws start from the seed and not from
        // where building left off.
        engine::Random::Seed(seed);
        for (int i = 0; i < 3; ++i) Pick("Apple");
        Frames(90);
        // A finished objective is removed from the map, not kept with a count of zero.
        ASSERT_EQ(gc->objectives().count("Apple"), 0u);
        // Apple is done and Star is no goal, so Pear is the only answer whatever the seed.
        EXPECT_EQ(gc->GetRandomObjective(), "Pear");
        BoosterMagnet magnet;
        magnet.Play();
        Frames(90);
        EXPECT_EQ(Matches("Pear"), 1) << "seed " << seed;
        // The pears meet the last objective, so the level ends with the stars still in the heap.
        EXPECT_TRUE(gc->levelEnded()) << "seed " << seed;
        engine::Trace::ClearCaptured();
    }
}

TEST_F(QuickTaps, ThePausePopupStopsTheClockUntilItCloses) {
    Play({Defined("Apple", 3, true)});
    const float before = gc->timer();
    gc->OpenSettings();
    EXPECT_TRUE(gc->paused());
    eng->StepSeconds(3);
    // Three seconds pass and the timer must not move at all; the looser 0.05 further down is for
    // the seconds in which the clock runs.
    EXPECT_FLOAT_EQ(gc->timer(), before) << "paused";
    engine::Popup* popup = engine::UIManager::current()->GetPopup("PopupSettings");
    ASSERT_TRUE(popup && popup->IsVisible());
    popup->Hide();
    EXPECT_FALSE(gc->paused());
    eng->StepSeconds(1);
    EXPECT_NEAR(gc->timer(), before - 1, 0.05);
    gc->OpenSettings();  // a second pause works the same
    eng->StepSeconds(1);
    popup->Hide();
    // Still only one second below the start: the second pause cost nothing.
    EXPECT_NEAR(gc->timer(), before - 1, 0.05);
}

TEST_F(QuickTaps, RandomPicksNeverDrawANamedKindOrThePlaceholder) {
    // A named goal kind stays one objective; the grey placeholder is never drawn at random.
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        Items random;
        random.selectionType = ObjectSelectionType::RANDOM;
        random.isGameGoal = true;
        random.goalObjects = 4;
        // The y is exclusive, so {3, 4} gives exactly three items a pick.
        random.numberOfGoalsObjectsToSpawn = {3, 4};
        random.noGoalsObjects = 6;
        random.numberOfObjectsToSpawn = {3, 4};
        // Seeded before the level is built, because the random kinds are drawn while it is.
        engine::Random::Seed(seed);
        gc = PlayPlan({Defined("Apple", 3, true), random});
        ASSERT_NE(gc, nullptr);
        std::map<std::string, int> spawned;
        for (ObjectData* kind : gc->prefabList()) spawned[kind->dataName]++;
        // The list has one entry per item, so a random pick of Apple would bring the count to 6.
        EXPECT_EQ(spawned["Apple"], 3) << "seed " << seed << ": no random pick took the named Apple";
        EXPECT_EQ(spawned.count("Default"), 0u) << "seed " << seed;
        // One named goal and four random ones make five. Objectives are kept by kind, so a kind
        // drawn twice would leave fewer.
        EXPECT_EQ(gc->objectives().size(), 5u) << "seed " << seed;
    }
}
