#pragma once
// The older, reduced listener, kept for scenes that still use it. It works like
// ButtonsListenerBasic (see there) except that:
//   - a release gives onUp, then onClick only when the press never moved (no end-drag);
//   - there are no drag events at all: a move past the threshold only marks the press as moved;
//   - it takes the main camera only (no other camera is looked for);
//   - its layer mask starts empty: it hits nothing until layers are set.
#include "packages/ExtendedButtons/Assets/Scripts/Listeners/ButtonsListenerMono.h"

#include "engine/camera/Camera.h"
#include "engine/core/Object.h"

namespace ExtendedButtons {

class ButtonsListenerBasicObsolete : public ButtonsListenerMono {
    ENGINE_COMPONENT(ButtonsListenerBasicObsolete)
public:
    /// Camera whose view the pointer is in; empty at start: the main camera.
    engine::Ref<engine::Camera> button3DCamera;
    float moveTrashHold = 4.0f;  ///< screen pixels of travel beyond which the pointer has moved
    float maxDistance = 100.0f;  ///< length of the pointer ray, world units
    uint32_t layerMask = 0u;     ///< layers the ray can hit (bit n = layer n)

    void Start() override;
    void Listener() override;

    template <class V>
    void Fields(V& v) {
        v("button3DCamera", button3DCamera);
        v("moveTrashHold", moveTrashHold);
        v("maxDistance", maxDistance);
        v("layerMask", layerMask);
    }

protected:
    engine::Ref<Button3D> followedButton3D;
    engine::Vec3 firstInputPosition{0, 0, 0};
    bool moved = false;
    engine::Ref<Button3D> buttonLocked;
};

}  // namespace ExtendedButtons
