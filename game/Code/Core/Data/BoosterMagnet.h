#pragma once
// The magnet: pulls up to three items of one objective kind from the heap into the tray.
#include "Core/Data/BoosterBehaviour.h"

namespace trayful {

class BoosterMagnet : public BoosterBehaviour {
public:
    /// Most items one play pulls.
    static constexpr int kMaxItems = 3;

    /// Draws an objective kind from the controller and selects, in spawn order, the first items
    /// of that kind still in the heap (active, in no tray slot, not taken out of physics): at most
    /// kMaxItems and never more than the tray has free slots. With no objective left, no such
    /// item or no free slot nothing happens.
    void Play() override;
};

}  // namespace trayful
