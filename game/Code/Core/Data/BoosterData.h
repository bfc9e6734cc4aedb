#pragma once
// A booster: a record that points at the behaviour asset playing it.
#include "Core/Data/BaseData.h"
#include "Core/Data/BoosterBehaviour.h"
#include "engine/resources/AssetRef.h"

namespace trayful {

class BoosterData : public BaseData {
public:
    engine::AssetRef<BoosterBehaviour> behaviour;  ///< what the booster does when played

    /// Plays the behaviour. Without one (empty reference, or a target that does not load) nothing
    /// is played and one error line names the booster.
    void Play();

    template <class V>
    void Fields(V& v) {
        BaseData::Fields(v);
        v("behaviour", behaviour);
    }
};

}  // namespace trayful
