/*
 * Runs levels under timed freeze clicks and follows the countdown into the pause and out again.
 * Each case lists click times and checkpoints; the loop steps the engine towards a checkpoint,
 * fires the clicks that fall due on the way, then compares the running flag and the number of
 * FreezeOff signals. The times are unscaled seconds from the start of the case.
 */
#include "GameFixture.h"

#include "Core/Data/BoosterData.h"
#include "Core/Data/BoosterFreeze.h"

#include "engine/resources/Resources.h"

#include <algorithm>

using namespace trayful;
using trayfultest::GameFixture;

namespace {

struct FreezeTest : GameFixture {
    GameplayController* gc = nullptr;
    void SetUp() override { StartLevel(); }
    /// A fresh engine and game each time, so no delay of an earlier play is still pending.
    void StartLevel() {
        // The game goes before the engine it runs on. The old gc must not be used from here until
        // PlayPlan returns the new one.
        game.reset();
        eng.reset();
        SetUpGame();
        gc = PlayPlan({Defined("Apple", 3, true), Defined("Pear", 6, false)}, 60);
        ASSERT_NE(gc, nullptr);
        eng->StepSeconds(2.1);
        ASSERT_TRUE(gc->timerIsRunning());
    }
    /// The shipped freeze, played as its button plays it.
    void Click() { game->resources().LoadPath<BoosterData>("Data/Boosters/Freeze")->Play(); }
    static int Count(const std::string& signal) {
        auto s = Signals();
        return static_cast<int>(std::count(s.begin(), s.end(), signal));
    }
};

}  // namespace

TEST_F(FreezeTest, ShippedFreezeHoldsTheClockForFiveSecondsOfRealTime) {
    ASSERT_EQ(game->resources().LoadPath<BoosterFreeze>("Data/Boosters/Behaviours/Freeze")->TimeFreeze, 5);
    struct Case {
        const char* name;
        // Clicks and checks must both be in rising order, since time and nextClick only move
        // forward; a click later than the last check would not fire.
        std::vector<double> clicks;  // seconds after the first click
        bool winAfterFirstClick;     // the level ends while the clock is frozen
        struct Check {
            double at;
            bool running;
            int freezeOffs;
        };
        std::vector<Check> checks;
    };
    // Freezes do not extend each other. With clicks at 0 and 2 s, the first one's end restarts the
    // clock at 5 s, and the second one's end at 7 s only adds another FreezeOff. After a win the
    // signal still comes, but the clock stays stopped.
    const Case cases[] = {
        {"one freeze", {0}, false, {{0.1, false, 0}, {4.9, false, 0}, {5.1, true, 1}, {8, true, 1}}},
        {"two freezes 2 s apart", {0, 2}, false, {{4.9, false, 0}, {5.1, true, 1}, {6.9, true, 1}, {7.1, true, 2}}},
        {"the level is won meanwhile", {0}, true, {{4.9, false, 0}, {5.1, false, 1}, {8, false, 1}}},
    };
    for (const Case& c : cases) {
        StartLevel();
        // Half speed: the freeze counts real time, the countdown scaled time.
        eng->SetTimeScale(0.5);
        engine::Trace::ClearCaptured();
        const double start = eng->time().unscaledTime;
        // The click at 0 s fires before the first step, so the countdown cannot move in between
        // and can be compared exactly.
        const float frozenAt = gc->timer();
        size_t nextClick = 0;
        bool won = false;
        for (const auto& check : c.checks) {
            // Stops at the first step on or after the checkpoint, which is why the checks keep 0.1
            // s away from the 5 s and 7 s ends.
            while (eng->time().unscaledTime - start < check.at) {
                while (nextClick < c.clicks.size() && eng->time().unscaledTime - start >= c.clicks[nextClick]) {
                    Click();
                    EXPECT_EQ(Count("FreezeOn"), static_cast<int>(nextClick) + 1) << c.name << ": FreezeOn at the click";
                    EXPECT_FALSE(gc->timerIsRunning()) << c.name;
                    ++nextClick;
                }
                if (c.winAfterFirstClick && !won && nextClick > 0) {
                    // Three apples complete the only objective, so the level is won while the
                    // freeze is pending.
                    for (int i = 0; i < 3; ++i) gc->SelectItem(*HeapItem(*gc, "Apple"));
                    won = true;
                }
                eng->Step();
            }
            EXPECT_EQ(gc->timerIsRunning(), check.running) << c.name << " at " << check.at << " s";
            EXPECT_EQ(Count("FreezeOff"), check.freezeOffs) << c.name << " at " << check.at << " s";
            if (!c.winAfterFirstClick && check.at < c.clicks.front() + 5) {
                EXPECT_EQ(gc->timer(), frozenAt) << c.name << ": the countdown stands still";
            }
        }
        if (c.winAfterFirstClick) {
            EXPECT_TRUE(gc->levelEnded()) << c.name;
            EXPECT_EQ(TraceOf("level_won").size(), 1u) << c.name;
        } else {
            // Runs on from where it stood: scaled time since the restart at 5 s, at half speed.
            float ran = frozenAt - gc->timer();
            EXPECT_GT(ran, 0.f) << c.name;
            // For one freeze the bound is (8 - 5 + 0.1) * 0.5 = 1.55 s; a countdown in real time
            // would have run about 3 s and failed.
            EXPECT_LT(ran, (c.checks.back().at - 5 + 0.1) * 0.5) << c.name;
        }
    }
}
