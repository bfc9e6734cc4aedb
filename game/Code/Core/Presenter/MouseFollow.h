#pragma once
// Moves its object a fixed fraction of the way to the pointer's world point every frame, so it
// trails the pointer (recordings show where the finger goes).
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace trayful {

class MouseFollow : public engine::Component {
    ENGINE_COMPONENT(MouseFollow)
public:
    float moveSpeed = 0.1f;    ///< fraction of the way covered each frame, clamped to [0, 1]
    engine::Vec3 mousePos{0, 0, 0};  ///< working value: the pointer's world point
    /// World units in front of the camera at which the pointer is taken; 0 keeps the pointer's own
    /// depth (right for an orthographic camera; a perspective one needs a distance).
    float pointerDepth = 0;

    /// Converts the pointer with the main camera and steps toward it (not scaled by frame time).
    /// Does nothing without a main camera.
    void Update() override;

    template <class V>
    void Fields(V& v) {
        v("moveSpeed", moveSpeed);
        v("mousePos", mousePos);
        v("pointerDepth", pointerDepth);
    }
};

}  // namespace trayful
