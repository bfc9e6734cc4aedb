#pragma once
// A listener that is not a scene component, for code that drives Listener() itself. Nothing in
// the library derives from it; scene listeners derive from ButtonsListenerMono.

namespace ExtendedButtons {

class ButtonsListener {
public:
    virtual ~ButtonsListener();
    /// Processes one frame of pointer input.
    virtual void Listener() = 0;
};

}  // namespace ExtendedButtons
