#pragma once
// The fan: a blast at every explosion point of the level that throws the heap about.
#include "Core/Data/BoosterBehaviour.h"

namespace trayful {

class BoosterFan : public BoosterBehaviour {
public:
    /// Lifts the blast's direction as if its centre lay this far below each point (world units).
    static constexpr float kUpwardsModifier = 3.0f;

    float explosionPower = 10.0f;  ///< the blast's force at its centre, newtons (plain force mode)
    float explosionRadius = 5.0f;  ///< world units; bodies at or beyond it are not pushed

    /// For each explosion point of the controller, in list order: pushes the rigid body on the
    /// object of every collider (any layer) that overlaps the sphere around the point. Colliders
    /// without a body on their own object are skipped; kinematic bodies (tray items) do not move.
    /// Without a controller or explosion points nothing happens.
    void Play() override;

    template <class V>
    void Fields(V& v) {
        BaseData::Fields(v);
        v("explosionPower", explosionPower);
        v("explosionRadius", explosionRadius);
    }
};

}  // namespace trayful
