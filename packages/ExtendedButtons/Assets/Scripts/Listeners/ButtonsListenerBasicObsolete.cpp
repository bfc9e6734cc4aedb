/*
 * Turns one frame of pointer input into enter, exit, down, up and click events on 3D buttons. The
 * followed button, the locked button, the press position and the moved flag carry over between
 * frames. A release is settled before the interface check and the new pick, so it reaches the
 * pressed button wherever the pointer is now.
 */
#include "packages/ExtendedButtons/Assets/Scripts/Listeners/ButtonsListenerBasicObsolete.h"

#include "packages/ExtendedButtons/Assets/Scripts/Buttons/Button3D.h"

#include "engine/input/Input.h"

namespace ExtendedButtons {

void ButtonsListenerBasicObsolete::Start() {
    if (!button3DCamera) button3DCamera = engine::Camera::main();
}

void ButtonsListenerBasicObsolete::Listener() {
    const engine::Vec3 pointer = engine::Input::mousePosition();
    const bool pressed = engine::Input::GetMouseButtonDown(0);
    const bool held = engine::Input::GetMouseButton(0);
    const bool released = engine::Input::GetMouseButtonUp(0);

    // Comes before the release step, so a button found switched off in its release frame gets
    // neither onUp nor onClick.
    if (Button3D* locked = buttonLocked.Get(); locked && !locked->Interactable()) buttonLocked = nullptr;

    if (released) {
        if (Button3D* locked = buttonLocked.Get()) {
            Raise(locked->onUp);
            // Reads moved as earlier frames left it. With a threshold of 4, a press at x = 100
            // held at x = 104 still clicks, at x = 105 it does not; travel first seen in the
            // release frame is not counted.
            if (!moved) Raise(locked->onClick);
        }
        buttonLocked = nullptr;
    }

    if (PointerOverInterface()) return;

    if (Button3D* hit = PickButton(button3DCamera.Get(), pointer, maxDistance, layerMask)) {
        if (followedButton3D.Get() != hit) {
            if (Button3D* old = followedButton3D.Get()) Raise(old->onExit);
            followedButton3D = hit;
            Raise(hit->onEnter);
        }
        if (pressed) {
            // Reset together with the press position, so the distance check below measures 0 in
            // this frame and later travel counts from this press.
            moved = false;
            firstInputPosition = pointer;
            Raise(hit->onDown);
            buttonLocked = hit;
        }
    } else {
        if (Button3D* old = followedButton3D.Get()) Raise(old->onExit);
        followedButton3D = nullptr;
    }

    // As in ButtonsListenerBasic, measured for the locked button wherever the pointer is.
    if (held && !moved && buttonLocked && glm::distance(firstInputPosition, pointer) > moveTrashHold) moved = true;
}

}  // namespace ExtendedButtons
