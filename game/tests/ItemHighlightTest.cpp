// The item under the pointer: highlighted while the pointer is on it, and the controller's
// selectItem; released, it is the item a tap takes.
#include "GameFixture.h"

#include "Automation/AutoPlayer.h"
#include "Core/Presenter/SelectItemTest.h"

#include "engine/core/Scene.h"
#include "engine/render/MeshRenderer.h"

#include <glm/glm.hpp>

using namespace trayful;
using trayfultest::GameFixture;

namespace {

// Steps the level until the heap is at rest, because a point found on a moving item would no
// longer hit it a few frames later.
struct HighlightTest : GameFixture {
    GameplayController* gc = nullptr;
    void SetUp() override {
        SetUpGame();
        gc = PlayPlan({Defined("Apple", 3, false), Defined("Pear", 3, false)});
        // A fatal failure in SetUp keeps gtest from running the test body, so the tests use gc
        // without checking it.
        ASSERT_NE(gc, nullptr);
        eng->StepSeconds(3);  // the heap settles, the clock runs
    }
    /// A heap item of the kind that the pointer can reach, with the point to reach it at.
    std::pair<SelectItemTest*, engine::Vec2> Reachable(const std::string& kind) {
        // Tries each of the kind's three items in turn, since one buried under others has no
        // visible point. If none can be reached, the pair holds null and the caller must assert on
        // it.
        for (int skip = 0; skip < 3; ++skip)
            if (SelectItemTest* item = HeapItem(*gc, kind, skip))
                if (auto at = AutoPlayer::VisiblePoint(*item)) return {item, *at};
        return {nullptr, {0, 0}};
    }
    static bool Highlighted(const SelectItemTest& item) {
        return item.meshRenderer()->material == item.selectedMaterial;
    }
    // Current scale over rest scale: 1 at rest, scaleFactor when fully highlighted. Only x is
    // compared.
    static float ScaleRatio(const SelectItemTest& item) { return item.transform().localScale.x / item.restScale().x; }
};

}  // namespace

TEST_F(HighlightTest, SlidingFromOneItemToAnotherMovesTheHighlight) {
    auto [apple, atApple] = Reachable("Apple");
    auto [pear, atPear] = Reachable("Pear");
    ASSERT_TRUE(apple && pear) << "both kinds in reach of the pointer";
    std::vector<std::string> order;
    // Added before the pointer first moves, and only for Apple's exit and Pear's enter, so Apple's
    // own enter stays out of the list.
    apple->button->onExit->AddListener([&] { order.push_back("exit Apple"); });
    pear->button->onEnter->AddListener([&] { order.push_back("enter Pear"); });
    input->SetPointer(atApple);
    eng->StepSeconds(0.3);
    EXPECT_TRUE(Highlighted(*apple));
    EXPECT_EQ(gc->selectItem.Get(), apple);
    EXPECT_NEAR(ScaleRatio(*apple), apple->scaleFactor, 1e-3) << "scaled up over 0.2 s";
    // The pointer jumps straight from one item to the other. The order matters because leaving an
    // item clears selectItem: an exit handled last could wipe out the Pear just set.
    input->SetPointer(atPear);
    eng->StepSeconds(0.3);
    EXPECT_EQ(order, (std::vector<std::string>{"exit Apple", "enter Pear"})) << "the old item's exit comes first";
    EXPECT_EQ(gc->selectItem.Get(), pear) << "one item at a time";
    EXPECT_TRUE(Highlighted(*pear));
    EXPECT_FALSE(Highlighted(*apple));
    EXPECT_NEAR(ScaleRatio(*apple), 1, 1e-3) << "back to its rest scale";
}

TEST_F(HighlightTest, AReleaseOffEveryItemTakesNothing) {
    auto [apple, atApple] = Reachable("Apple");
    ASSERT_NE(apple, nullptr);
    input->SetPointer(atApple);
    eng->StepFrames(2);
    // Makes sure there was a selection, so that the null further down means it was cleared and not
    // that it was never set.
    ASSERT_EQ(gc->selectItem.Get(), apple);
    input->SetPointer({2, 2});  // the sky in the screen's corner
    eng->StepFrames(2);
    EXPECT_EQ(gc->selectItem.Get(), nullptr);
    input->PointerDown();
    // A frame between press and release lets the engine see them as two separate events.
    eng->Step();
    input->PointerUp();
    eng->StepFrames(2);
    EXPECT_TRUE(TraceOf("pick").empty());
}

TEST_F(HighlightTest, ATakenItemLosesItsHighlightAndEndsAtItsTrayScale) {
    auto [apple, atApple] = Reachable("Apple");
    ASSERT_NE(apple, nullptr);
    input->Tap(atApple);
    eng->StepFrames(3);
    ASSERT_EQ(TraceOf("pick").size(), 1u);
    EXPECT_FALSE(apple->gameObject().GetComponent<engine::Collider>()->enabled()) << "no longer hit by the pointer";
    // The pointer has not moved since the tap. The item loses its highlight because the disabled
    // collider takes it out from under the pointer, and selectItem is cleared with it.
    EXPECT_FALSE(Highlighted(*apple)) << "its collider off, the listener let it go";
    EXPECT_EQ(gc->selectItem.Get(), nullptr);
    eng->StepSeconds(1);
    // The length of the difference is near 0 only if all three axes match the tray scale.
    EXPECT_NEAR(glm::length(apple->transform().localScale - apple->objectData->scale.ToVec3()), 0, 1e-3)
        << "the fly-in, longer than the highlight's 0.2 s, sets the last scale";
}

// Uses a bare engine and a one-object scene instead of the game fixture, so the item has no button
// to listen to.
TEST(SelectItemTestDefaults, WithoutAButtonItKeepsItsRestButNeverHighlights) {
    SelectItemTest fresh;
    EXPECT_EQ(fresh.scaleFactor, 2);
    engine::Engine eng;
    engine::GameObject* go = nullptr;
    // The scene builder runs inside LoadSceneNow and sets go through the reference, so go is null
    // until the load has succeeded.
    eng.scenes().Register("Highlight", [&go](engine::Scene& scene) { go = scene.CreateGameObject("Loose item"); });
    ASSERT_TRUE(eng.scenes().LoadSceneNow("Highlight"));
    // Set before the component is added, so this is the scale it finds as its rest scale. Three
    // different values would reveal a swapped or uniform axis.
    go->transform.localScale = {0.5f, 0.7f, 0.9f};
    go->AddComponent<engine::MeshRenderer>();
    auto* item = go->AddComponent<SelectItemTest>();
    eng.Step();
    EXPECT_EQ(item->restScale(), engine::Vec3(0.5f, 0.7f, 0.9f));
    EXPECT_NE(item->meshRenderer(), nullptr);
    // Thirty frames give a stray highlight time to change the scale, which must stay exactly as
    // set.
    eng.StepFrames(30);
    EXPECT_EQ(go->transform.localScale, engine::Vec3(0.5f, 0.7f, 0.9f));
}
