#pragma once
// Makes an object of the 3D scene act as a button. A listener (ButtonsListenerBasic) casts a ray
// through the pointer every frame and raises these events; the button itself does nothing per
// frame.
//
// The object needs a Collider for the listener's ray to find it. Add the collider before the
// Button3D: when the button wakes and finds none it logs an error naming the object (it adds no
// collider of its own, because only the caller knows the object's shape).
#include "packages/ExtendedButtons/Assets/Scripts/Buttons/ButtonEvent.h"

#include "engine/core/Component.h"

namespace ExtendedButtons {

/// While not Interactable the listeners treat the button as if the ray had found no button on
/// its object: no enter, down, up, click or drag; the hover it had is ended with onExit, and a
/// press in progress is forgotten (no up, click or end-drag follows it).
class Button3D : public engine::Component {
    ENGINE_COMPONENT(Button3D)
public:
    ButtonEvent onEnter;      ///< the pointer started pointing at the button
    ButtonEvent onDown;       ///< the pointer was pressed on the button
    ButtonEvent onUp;         ///< the press that began on the button was released (anywhere)
    ButtonEvent onClick;      ///< that release counts as a click (see ButtonsListenerBasic)
    ButtonEvent onExit;       ///< the pointer stopped pointing at the button
    ButtonEvent onBeginDrag;  ///< the press moved beyond the listener's threshold
    ButtonEvent onDrag;       ///< the pointer moved beyond the threshold within one frame, pressed
    ButtonEvent onEndDrag;    ///< a press that dragged was released

    bool Interactable() const { return interactable; }
    void SetInteractable(bool on) { interactable = on; }

    /// Creates the events that are still absent, once per button (later calls do nothing).
    void Init();
    /// True once Init has run.
    bool isInitialized() const { return isInit; }

    /// Runs Init and checks for the collider.
    void Awake() override;

    template <class V>
    void Fields(V& v) {
        v("interactable", interactable);
    }

private:
    bool interactable = true;
    bool isInit = false;  // run-time only, never stored
};

}  // namespace ExtendedButtons
