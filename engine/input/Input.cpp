/*
 * Forwards each query to the state of the current input service, looked up afresh on every call so
 * that no pointer outlives its engine.
 */
#include "engine/input/Input.h"

namespace engine {

namespace {
// Null when there is no service, so callers test it before reading.
const InputState* State() {
    InputSystem* s = InputSystem::Find();
    return s ? &s->state() : nullptr;
}
}  // namespace

bool Input::GetKey(KeyCode key) {
    const InputState* s = State();
    return s && s->GetKey(key);
}
bool Input::GetKeyDown(KeyCode key) {
    const InputState* s = State();
    return s && s->GetKeyDown(key);
}
bool Input::GetKeyUp(KeyCode key) {
    const InputState* s = State();
    return s && s->GetKeyUp(key);
}
bool Input::GetMouseButton(int button) {
    const InputState* s = State();
    // The state tracks a single pointer, so button 1 is false even while that pointer is held.
    return button == 0 && s && s->pointerHeld();
}
bool Input::GetMouseButtonDown(int button) {
    const InputState* s = State();
    return button == 0 && s && s->pointerDown();
}
bool Input::GetMouseButtonUp(int button) {
    const InputState* s = State();
    return button == 0 && s && s->pointerUp();
}
Vec3 Input::mousePosition() {
    const InputState* s = State();
    // Zero is also a real position, the bottom-left corner, so it does not by itself show that
    // input is absent.
    if (!s) return Vec3(0);
    Vec2 p = s->pointerPosition();
    return Vec3(p.x, p.y, 0);
}
bool Input::anyKey() {
    const InputState* s = State();
    return s && s->anyKey();
}
bool Input::anyKeyDown() {
    const InputState* s = State();
    return s && s->anyKeyDown();
}

}  // namespace engine
