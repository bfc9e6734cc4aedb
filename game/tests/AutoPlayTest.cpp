/*
 * Plays whole levels with the bot and judges them by what the controller reports. PlayOut
 * alternates one bot tick with one engine step, so the game handles the bot's input before the bot
 * looks again. The tests start a level, build a bot on the fixture's input, play it out under a
 * time limit and then read the objectives: an ended level with none left counts as won.
 */
#include "GameFixture.h"

#include "Automation/AutoPlayer.h"

#include <map>

using namespace trayful;
using trayfultest::GameFixture;

namespace {

/// Lets the bot play the current level until it ends; returns the controller.
GameplayController* PlayOut(GameFixture& f, AutoPlayer& bot, double maxSeconds) {
    GameplayController* gc = GameplayController::Instance();
    // The limit counts unscaled engine time, so a level that never ends leaves the loop and fails
    // in the caller's levelEnded check instead of hanging the test.
    double until = f.eng->time().unscaledTime + maxSeconds;
    while (gc && !gc->levelEnded() && f.eng->time().unscaledTime < until) {
        bot.Tick();
        f.eng->Step();
    }
    return gc;
}

}  // namespace

TEST_F(GameFixture, BotWinsTheFirstLevelThroughThePointer) {
    SetUpGame();
    GameplayController* gc = PlayLevel(0);
    ASSERT_NE(gc, nullptr);
    AutoPlayer bot(*input);
    PlayOut(*this, bot, 200);
    ASSERT_TRUE(gc->levelEnded());
    EXPECT_TRUE(gc->objectives().empty()) << "won, not lost";
    EXPECT_GT(gc->timer(), 0);
    // Every pick came from a tap: the listener highlighted the item and the release selected it.
    EXPECT_EQ(TraceOf("pick").size(), static_cast<size_t>(bot.taps()));
    // Keeps the equality above from passing with zero picks and zero taps.
    EXPECT_GE(bot.taps(), 6);
}

TEST_F(GameFixture, BotKeepsRoomForAMatch) {
    // Seven different kinds, two each: a careless player fills the tray; the bot must not.
    SetUpGame();
    std::vector<Items> plan;
    for (const char* k : {"Apple", "Pear", "Star", "Lemon", "Heart", "Moon", "Drop"}) plan.push_back(Defined(k, 3, false));
    // Three apples are enough to win; the six other kinds can only take up slots.
    plan[0].isGameGoal = true;
    GameplayController* gc = PlayPlan(plan, 120);
    ASSERT_NE(gc, nullptr);
    AutoPlayer bot(*input);
    PlayOut(*this, bot, 150);
    ASSERT_TRUE(gc->levelEnded());
    EXPECT_TRUE(gc->objectives().empty());
    EXPECT_TRUE(TraceOf("level_lost").empty());
}

TEST_F(GameFixture, EveryShippedLevelIsFairAndWonByTheBot) {
    SetUpGame();
    int count = static_cast<int>(LevelList::Get()->Items.size());
    ASSERT_GE(count, 30);
    for (int level = 0; level < count; ++level) {
        // Reseeding gives a level the same random sequence whatever the levels before it drew.
        engine::Random::Seed(7);
        engine::Trace::ClearCaptured();
        GameplayController* gc = PlayLevel(level);
        ASSERT_NE(gc, nullptr);
        ASSERT_NE(gc->currentLevel, nullptr) << "level " << level;
        EXPECT_EQ(gc->currentLevel->Index, level);
        EXPECT_LE(gc->prefabList().size(), 150u) << "level " << level;
        std::map<std::string, int> spawned;
        for (auto* k : gc->prefabList()) spawned[k->dataName]++;
        ASSERT_FALSE(gc->objectives().empty()) << "level " << level;
        for (auto& [name, q] : gc->objectives()) {
            EXPECT_GT(q, 0) << "level " << level << " " << name;
            // A goal kind that never spawned reads as 0 and passes this check; the next one
            // catches it, because q is above 0.
            EXPECT_EQ(spawned[name] % 3, 0) << "level " << level << " " << name;
            EXPECT_GE(spawned[name], q) << "level " << level << " " << name;
        }
        AutoPlayer bot(*input);
        // The limit is 5 s longer than the level's own time, for example 65 s for a 60 s level, so
        // the countdown has room to run out first.
        PlayOut(*this, bot, gc->currentLevel->seconds + 5.0);
        EXPECT_TRUE(gc->levelEnded() && gc->objectives().empty()) << "level " << level << " was not won by the bot";
    }
}
