#include "GameFixture.h"

#include "engine/log/Log.h"
#include "engine/physics/Collider.h"

using namespace trayful;
using trayfultest::GameFixture;

TEST_F(GameFixture, FirstLevelSpawnsItsPlanAndStartsTheTimerTwoSecondsLater) {
    SetUpGame();
    GameplayController* gc = PlayLevel(0);
    ASSERT_NE(gc, nullptr);
    ASSERT_NE(gc->currentLevel, nullptr);
    EXPECT_EQ(gc->currentLevel->Index, 0);
    EXPECT_FALSE(gc->objectives().empty());
    EXPECT_EQ(gc->_levelObjects.size(), gc->prefabList().size());
    engine::Bounds area{};
    for (auto& ref : gc->_levelObjects) {
        ASSERT_TRUE(ref);
        EXPECT_EQ(ref->gameObject().name.find("(Clone)"), std::string::npos);
        EXPECT_EQ(ref->gameObject().name, ref->objectData->dataName);
    }
    EXPECT_FALSE(gc->timerIsRunning());
    EXPECT_TRUE(Signals().empty());
    eng->StepSeconds(1.9);
    EXPECT_FALSE(gc->timerIsRunning());
    eng->StepSeconds(0.2);
    EXPECT_TRUE(gc->timerIsRunning());
    EXPECT_EQ(Signals(), std::vector<std::string>{"HideLoadingView"});
}
