#pragma once
// What a booster does when played. Each kind of booster derives its own behaviour asset and keeps
// its settings in that asset's fields.
#include "Core/Data/BaseData.h"

namespace trayful {

class BoosterBehaviour : public BaseData {
public:
    ~BoosterBehaviour() override = 0;

    /// Plays the effect and returns at once; effects that take time run on tweens and timers.
    /// The base does nothing.
    virtual void Play();
};

}  // namespace trayful
