#pragma once
// Something that turns one frame of pointer input into 3D button events.

namespace ExtendedButtons {

class IButtonsListener {
public:
    virtual ~IButtonsListener();
    /// Processes this frame's pointer input (main thread, once per frame).
    virtual void Listener() = 0;
};

}  // namespace ExtendedButtons
