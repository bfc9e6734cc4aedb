/*
 * Checks the relaxed switch each frame and stops or restarts the level's clock, with m_holding
 * recording that this component was the one that stopped it.
 */
#include "Core/Presenter/RelaxedClock.h"

#include "Core/Presenter/GameSettings.h"
#include "Core/Presenter/GameplayController.h"

#include "engine/log/Trace.h"

namespace trayful {

void RelaxedClock::LateUpdate() {
    GameplayController* gc = controller.Get();
    if (!gc || gc->levelEnded()) return;
    const bool relaxed = GameSettings::Relaxed();
    if (relaxed && gc->timerIsRunning()) {
        gc->StopTimer();
        // A clock restarted during a hold is stopped again without a second trace.
        if (!m_holding) engine::Trace::Emit("relaxed", {{"clock", "stopped"}});
        m_holding = true;
    }
    if (m_holding && !relaxed) {
        m_holding = false;
        gc->StartTimer();
        engine::Trace::Emit("relaxed", {{"clock", "running"}});
    }
}

}  // namespace trayful
