#pragma once
// The undo: sends the item of the rightmost occupied tray slot back over the box.
#include "Core/Data/BoosterBehaviour.h"

namespace trayful {

class BoosterUndo : public BoosterBehaviour {
public:
    /// World height the returning item flies to before physics takes it over.
    static constexpr float kReturnHeight = 3.0f;

    /// Takes the item of the rightmost occupied slot, hands it back to physics and flies it over
    /// timeToLeft seconds to a random point over the spawn area at kReturnHeight, upright, at its
    /// item template's scale. On arrival its kind's tray count goes down by one, its objective up by
    /// one, and its slot is freed. Nothing happens with an empty tray, without a spawn area, or
    /// while that item is still flying in, being gathered by a match or already on its way back.
    void Play() override;
};

}  // namespace trayful
