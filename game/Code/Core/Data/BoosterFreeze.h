#pragma once
// The freeze: stops the level clock for a few seconds of real time.
#include "Core/Data/BoosterBehaviour.h"

#include <cstdint>

namespace trayful {

class BoosterFreeze : public BoosterBehaviour {
public:
    int32_t TimeFreeze = 5;  ///< whole seconds of unscaled (real) time the clock stands still

    /// Stops the controller's clock and sends "Boosters"/"FreezeOn"; TimeFreeze seconds of
    /// unscaled time later starts that same controller's clock again, unless its level has ended
    /// or it is gone, and sends "Boosters"/"FreezeOff". Every play schedules its own delay, so the
    /// first one to end restarts the clock. Without a controller nothing happens.
    void Play() override;

    template <class V>
    void Fields(V& v) {
        BaseData::Fields(v);
        v("TimeFreeze", TimeFreeze);
    }
};

}  // namespace trayful
