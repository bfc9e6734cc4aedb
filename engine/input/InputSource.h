#pragma once
// Where a frame's input comes from: window events, a test, or a script.
namespace engine {

class InputState;

class InputSource {
public:
    virtual ~InputSource() = default;
    /// Called once per frame in the input phase, after the state has begun the frame. Reports
    /// changes with InputState::SetKey / SetPointer / SetPointerPosition (repeating an unchanged
    /// state is harmless).
    virtual void Poll(InputState& state) = 0;
};

}  // namespace engine
