/*
 * Records each call as an Entry, which Poll turns into the matching InputState call; spreading a
 * quick press and release over frames is left to the state.
 */
#include "engine/input/InjectedInput.h"

#include "engine/input/InputState.h"

namespace engine {

void InjectedInput::Press(KeyCode key) { m_ops.push_back({Op::KeyDown, key, {}}); }
void InjectedInput::Release(KeyCode key) { m_ops.push_back({Op::KeyUp, key, {}}); }
void InjectedInput::SetPointer(Vec2 pixels) { m_ops.push_back({Op::Move, KeyCode::None, pixels}); }
void InjectedInput::PointerDown(std::optional<Vec2> pixels) { m_ops.push_back({Op::PointerDown, KeyCode::None, pixels}); }
void InjectedInput::PointerUp(std::optional<Vec2> pixels) { m_ops.push_back({Op::PointerUp, KeyCode::None, pixels}); }
void InjectedInput::Tap(Vec2 pixels) {
    PointerDown(pixels);
    PointerUp(pixels);
}

void InjectedInput::Poll(InputState& state) {
    std::vector<Entry> ops;
    // Emptying the queue first means each entry is delivered once.
    ops.swap(m_ops);
    for (const Entry& e : ops) {
        switch (e.op) {
            case Op::KeyDown: state.SetKey(e.key, true); break;
            case Op::KeyUp: state.SetKey(e.key, false); break;
            // Only SetPointer makes Move entries, and it fills in the position.
            case Op::Move: state.SetPointerPosition(*e.pos); break;
            case Op::PointerDown:
            case Op::PointerUp: {
                // Without a position, the one the state shows now is used, which an earlier entry
                // may have just set.
                state.SetPointer(e.pos ? *e.pos : state.pointerPosition(), e.op == Op::PointerDown);
                break;
            }
        }
    }
}

}  // namespace engine
