#pragma once
// Input for tests: calls are recorded and handed to the state, in order, at the next Poll.
#include "engine/input/InputSource.h"
#include "engine/input/KeyCode.h"
#include "engine/core/Math.h"

#include <optional>
#include <vector>

namespace engine {

class InjectedInput : public InputSource {
public:
    void Press(KeyCode key);
    void Release(KeyCode key);
    void SetPointer(Vec2 pixels);
    /// Presses the primary pointer (at a new position when given).
    void PointerDown(std::optional<Vec2> pixels = {});
    void PointerUp(std::optional<Vec2> pixels = {});
    /// Down and up at once: a tap shorter than a frame.
    void Tap(Vec2 pixels);

    void Poll(InputState& state) override;
    size_t queued() const { return m_ops.size(); }

private:
    enum class Op { KeyDown, KeyUp, Move, PointerDown, PointerUp };
    struct Entry {
        Op op;
        KeyCode key = KeyCode::None;
        std::optional<Vec2> pos;
    };
    std::vector<Entry> m_ops;
};

}  // namespace engine
