// The renderer's budget in play: every shipped level, heap, tray, HUD and booster bar, draws in
// at most 50 calls a frame (items of one kind in one instanced call, one shadow pass).
#include "GameFixture.h"

#include "engine/render/Renderer.h"

#include <cstdio>

namespace trayfultest {
namespace {

struct LevelDrawCallsTest : GameFixture {
    void SetUp() override { SetUpGame(); }
};

TEST_F(LevelDrawCallsTest, EveryShippedLevelDrawsInAtMostFiftyCalls) {
    const int levels = int(trayful::LevelList::Get()->Items.size());
    ASSERT_GT(levels, 0);
    int most = 0, at = -1;
    for (int i = 0; i < levels; ++i) {
        ASSERT_NE(PlayLevel(i), nullptr) << "level " << i;
        for (int f = 0; f < 30; ++f) eng->Step();  // the heap falls in; the HUD is up
        const engine::FrameStats& s = engine::FindRenderer(*eng)->lastFrameStats();
        EXPECT_LE(s.drawCalls, 50) << "level " << i << " with " << s.instances << " instances";
        EXPECT_GT(s.instances, 0) << "level " << i;
        if (s.drawCalls > most) most = s.drawCalls, at = i;
    }
    std::printf("most draw calls in a level: %d (level %d)\n", most, at);
}

}  // namespace
}  // namespace trayfultest
