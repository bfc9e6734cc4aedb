/*
 * Stops the level clock and schedules a delayed callback that starts it again. The two signals
 * bracket the freeze for the UI, and the second is sent even when the clock stays stopped.
 */
#include "Core/Data/BoosterFreeze.h"

#include "Core/Presenter/GameplayController.h"

#include "engine/app/Engine.h"
#include "engine/log/Trace.h"
#include "engine/ui/UIManager.h"

namespace trayful {

namespace {

void SendBoosterSignal(const char* name) {
    if (auto* ui = engine::UIManager::current()) ui->SendSignal("Boosters", name, "");
}

}  // namespace

void BoosterFreeze::Play() {
    GameplayController* gc = GameplayController::Instance();
    if (!gc) return;
    // The level may be gone when the delay ends, so the callback resolves this reference again
    // instead of keeping a raw pointer.
    engine::Ref<GameplayController> remembered(gc);
    gc->StopTimer();
    SendBoosterSignal("FreezeOn");
    engine::Trace::Emit("booster", {{"booster", "Freeze"}, {"seconds", TimeFreeze}, {"timer", gc->timer()}});
    // Copied so that the callback does not depend on this asset.
    const int32_t seconds = TimeFreeze;
    gc->engine().tweens().DelayedCall(
        static_cast<float>(seconds),
        [remembered, seconds] {
            GameplayController* c = remembered.Get();
            // A won or lost level keeps its clock stopped for good.
            const bool restart = c && !c->levelEnded();
            // With 5 seconds each, plays at 0 and 3 restart the clock at 5, not at 8.
            if (restart) c->StartTimer();
            SendBoosterSignal("FreezeOff");
            engine::Trace::Emit("booster", {{"booster", "Freeze"}, {"ended", seconds}, {"clockRestarted", restart}});
        },
        /*unscaled=*/true);
}

}  // namespace trayful
