#include "GameFixture.h"

#include "Automation/AutoPlayer.h"
#include "Automation/TrayInvariants.h"

using namespace trayful;
using trayfultest::GameFixture;

namespace {

struct StormResult {
    std::vector<std::string> broken;  // the first broken rule of each frame that broke one
    int taps = 0, boosters = 0;
    bool ended = false;
};

/// Plays the loaded level with a storm bot until it ends, checking the tray after every frame.
StormResult Storm(GameFixture& f, uint64_t seed, double maxSeconds) {
    StormResult r;
    GameplayController* gc = GameplayController::Instance();
    if (!gc) return r;
    AutoPlayer bot(*f.input);
    bot.EnableStorm(seed);
    TrayInvariants rules;
    engine::Ref<GameplayController> level(gc);
    const double until = f.eng->time().unscaledTime + maxSeconds;
    while (level && !level->levelEnded() && f.eng->time().unscaledTime < until) {
        bot.Tick();
        f.eng->Step();
        if (!level) break;
        auto broken = rules.Check(*level);
        if (!broken.empty() && r.broken.size() < 5)
            r.broken.push_back("t=" + std::to_string(f.eng->time().unscaledTime) + ": " + broken.front());
    }
    r.taps = bot.taps();
    r.boosters = bot.boosterTaps();
    r.ended = level && level->levelEnded();
    return r;
}

}  // namespace

TEST_F(GameFixture, TapStormsKeepTheTraySoundOnEveryShippedLevel) {
    SetUpGame();
    const int count = static_cast<int>(LevelList::Get()->Items.size());
    int taps = 0, boosters = 0, ended = 0;
    for (int level = 0; level < count; ++level) {
        engine::Random::Seed(static_cast<uint64_t>(100 + level));
        engine::Ref<GameplayController> gc(PlayLevel(level));
        ASSERT_TRUE(gc);
        // Freezes stop the clock for seconds at a time: allow for them.
        StormResult r = Storm(*this, static_cast<uint64_t>(level + 1), gc->currentLevel->seconds * 2.0 + 20.0);
        for (auto& line : r.broken) ADD_FAILURE() << "level " << level << ": " << line;
        taps += r.taps;
        boosters += r.boosters;
        ended += r.ended;
        engine::Trace::ClearCaptured();
        EXPECT_TRUE(r.ended) << "level " << level << (gc ? " still runs" : "'s scene was left");
    }
    // The storm really stormed: many taps, boosters among them, and levels came to an end.
    EXPECT_GT(taps, count * 20);
    EXPECT_GT(boosters, count);
    EXPECT_EQ(ended, count) << "every level ends in a win or a loss within its time";
}

TEST_F(GameFixture, TrayInvariantsCatchBrokenBookkeeping) {
    // The checker itself: a tray whose slots and counts disagree must be reported.
    SetUpGame();
    std::vector<Items> plan{Defined("Apple", 3, true), Defined("Pear", 3, false)};
    GameplayController* gc = PlayPlan(plan);
    ASSERT_NE(gc, nullptr);
    eng->StepSeconds(2.1);
    TrayInvariants rules;
    EXPECT_TRUE(rules.Check(*gc).empty());
    PickAndSettle(*gc, "Apple");
    EXPECT_TRUE(rules.Check(*gc).empty());
    SelectItemTest* apple = gc->objectInPanel[0].selectedItem.Get();
    gc->objectInPanel[3].selectedItem = apple;  // one item in two slots
    gc->objectInPanel[3].isFree = false;
    auto broken = rules.Check(*gc);
    ASSERT_FALSE(broken.empty());
    EXPECT_NE(broken.front().find("two slots"), std::string::npos) << broken.front();
    gc->objectInPanel[3].selectedItem = nullptr;
    gc->objectInPanel[3].isFree = true;
    gc->matchDictionary[apple->id] = 2;  // counted twice
    broken = rules.Check(*gc);
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_NE(broken.front().find("counted 2"), std::string::npos) << broken.front();
}
