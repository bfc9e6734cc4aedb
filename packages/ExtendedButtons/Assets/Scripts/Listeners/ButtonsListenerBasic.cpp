#include "packages/ExtendedButtons/Assets/Scripts/Listeners/ButtonsListenerBasic.h"

#include "packages/ExtendedButtons/Assets/Scripts/Buttons/Button3D.h"

#include "engine/input/Input.h"

namespace ExtendedButtons {

void ButtonsListenerBasic::Start() {
    if (button3DCamera) return;
    button3DCamera = engine::Camera::main();
    if (button3DCamera) return;
    auto cameras = engine::Camera::allCameras();
    if (!cameras.empty()) button3DCamera = cameras.front();
}

void ButtonsListenerBasic::Listener() {
    const engine::Vec3 pointer = engine::Input::mousePosition();
    const bool pressed = engine::Input::GetMouseButtonDown(0);
    const bool held = engine::Input::GetMouseButton(0);
    const bool released = engine::Input::GetMouseButtonUp(0);

    // A button switched off while pressed forgets the press, as a UI button does.
    if (Button3D* locked = buttonLocked.Get(); locked && !locked->Interactable()) {
        buttonLocked = nullptr;
        dragMoved = false;
    }

    if (released) {
        if (Button3D* locked = buttonLocked.Get()) {
            Raise(locked->onUp);
            if (!moved || (acceptClickAfterMove && followedButton3D == buttonLocked)) Raise(locked->onClick);
            if (dragMoved) Raise(locked->onEndDrag);
        }
        // Cleared even when the locked button is gone, so its drag cannot end on a later press.
        dragMoved = false;
        buttonLocked = nullptr;
    }

    if (Button3D* locked = buttonLocked.Get();
        locked && moved && glm::distance(lastInputPosition, pointer) > moveTrashHold) {
        Raise(locked->onDrag);
        dragMoved = true;
    }

    if (PointerOverInterface()) return;

    if (Button3D* hit = PickButton(button3DCamera.Get(), pointer, maxDistance, layerMask)) {
        if (followedButton3D.Get() != hit) {
            if (Button3D* old = followedButton3D.Get()) Raise(old->onExit);
            followedButton3D = hit;
            Raise(hit->onEnter);
        }
        if (pressed) {
            moved = false;
            firstInputPosition = pointer;
            Raise(hit->onDown);
            buttonLocked = hit;
        }
    } else {
        if (Button3D* old = followedButton3D.Get()) Raise(old->onExit);
        followedButton3D = nullptr;
    }

    // Measured for the locked button wherever the pointer is, so the drag always begins on the
    // button that will get its drag steps and its end, and a press that leaves its button within
    // one frame still counts as moved.
    if (held && !moved) {
        if (Button3D* locked = buttonLocked.Get();
            locked && glm::distance(firstInputPosition, pointer) > moveTrashHold) {
            moved = true;
            Raise(locked->onBeginDrag);
        }
    }

    lastInputPosition = pointer;
}

}  // namespace ExtendedButtons
