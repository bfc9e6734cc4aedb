#pragma once
// The standard listener: every frame it casts a ray from its camera through the primary pointer
// (mouse button 0 or the first touch) and turns what it finds into enter, exit, down, up, click
// and drag events on the 3D buttons.
//
// One frame, in order:
//   1. Release: the locked button (pressed, not yet released) gets onUp; then onClick when the
//      press never moved, or when acceptClickAfterMove is on and the pointer was still on that
//      button in the previous frame; then onEndDrag when a drag step was reported. The lock ends.
//   2. Drag step: while locked and moved, a frame in which the pointer travelled more than
//      moveTrashHold since the previous processed frame gives the locked button onDrag.
//   3. While the pointer is over a UI element nothing below runs (a pending release above still
//      does), so no 3D button gets enter, exit or down through the UI.
//   4. Pick: the ray hits an interactable Button3D B: when B is not the followed button, the old
//      one gets onExit and B onEnter; a press this frame gives B onDown and locks it. Otherwise
//      the followed button gets onExit and is forgotten.
//   5. Move: while held and locked, the first frame the pointer is more than moveTrashHold from
//      where it was pressed marks the press as moved and gives the locked button onBeginDrag.
// Distances are Euclidean over the pointer's three components and strict: a travel of exactly
// moveTrashHold is not a move. Without a camera (none found at start, or destroyed since) the
// ray finds nothing.
#include "packages/ExtendedButtons/Assets/Scripts/Listeners/ButtonsListenerMono.h"

#include "engine/camera/Camera.h"
#include "engine/core/Object.h"

#include <string_view>

namespace ExtendedButtons {

class ButtonsListenerBasic : public ButtonsListenerMono {
    ENGINE_COMPONENT(ButtonsListenerBasic)
public:
    /// The class's full name, as the listener singleton names the object it creates.
    static constexpr std::string_view FullName = "ExtendedButtons.ButtonsListenerBasic";

    /// Camera whose view the pointer is in; empty at start: the main camera, else any camera.
    engine::Ref<engine::Camera> button3DCamera;
    float moveTrashHold = 4.0f;    ///< screen pixels of travel beyond which the pointer has moved
    float maxDistance = 100.0f;    ///< length of the pointer ray, world units
    uint32_t layerMask = 1u;       ///< layers the ray can hit (bit n = layer n)
    /// A release after a move still clicks when the pointer is over the pressed button.
    bool acceptClickAfterMove = true;

    void Start() override;
    void Listener() override;

    template <class V>
    void Fields(V& v) {
        v("button3DCamera", button3DCamera);
        v("moveTrashHold", moveTrashHold);
        v("maxDistance", maxDistance);
        v("layerMask", layerMask);
        v("acceptClickAfterMove", acceptClickAfterMove);
    }

protected:
    engine::Ref<Button3D> followedButton3D;  ///< under the pointer at the end of the last processed frame
    engine::Vec3 firstInputPosition{0, 0, 0};
    engine::Vec3 lastInputPosition{0, 0, 0};
    bool moved = false;      ///< the press travelled beyond the threshold (reset by a new press)
    bool dragMoved = false;  ///< a drag step was reported since the press (reset by a release)
    engine::Ref<Button3D> buttonLocked;  ///< pressed and not yet released
};

}  // namespace ExtendedButtons
