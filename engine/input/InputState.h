#pragma once
// The keys and the primary pointer as one frame sees them: held now, pressed this frame,
// released this frame. Sources report changes; the state keeps every press and release visible
// for a whole frame: when a control changes more than once within one frame (a tap shorter than
// a frame), the later changes are queued and applied one per following frame, so a tap gives one
// frame with "down" and a later frame with "up".
#include "engine/core/Math.h"
#include "engine/input/KeyCode.h"

#include <array>
#include <cstdint>
#include <deque>

namespace engine {

class InputState {
public:
    /// Starts a frame: what was held becomes the previous frame's state and one queued change
    /// per control is applied. The input system calls this before polling the source.
    void BeginFrame();

    // Reporting (sources, during Poll).
    void SetKey(KeyCode key, bool down);
    /// The primary pointer (mouse button 0 or the first touch) at a position, pixels, origin
    /// bottom-left.
    void SetPointer(Vec2 pixels, bool down);
    /// Moves the pointer without changing its button.
    void SetPointerPosition(Vec2 pixels);
    /// Releases everything held (focus lost); releases still show for a frame.
    void ReleaseAll();
    /// Forgets everything, queued changes included (no release is reported).
    void Clear();

    // Reading.
    bool GetKey(KeyCode key) const;
    bool GetKeyDown(KeyCode key) const;
    bool GetKeyUp(KeyCode key) const;
    bool pointerHeld() const { return m_pointer.now; }
    bool pointerDown() const { return m_pointer.now && !m_pointer.before; }
    bool pointerUp() const { return !m_pointer.now && m_pointer.before; }
    /// Pixels, origin bottom-left.
    Vec2 pointerPosition() const { return m_pointerPos; }
    /// Any key or the pointer held.
    bool anyKey() const;
    /// Any key or the pointer pressed this frame.
    bool anyKeyDown() const;
    /// Changes still queued for later frames (all controls).
    size_t queuedChanges() const;

private:
    struct Pending {
        bool down;
        Vec2 pos;
    };
    struct Control {
        bool now = false;
        bool before = false;
        std::deque<Pending> pending;
    };
    static constexpr size_t kMaxQueued = 16;
    void Change(Control& c, bool down, Vec2 pos, bool isPointer);

    std::array<Control, kKeyCodeCount> m_keys{};
    Control m_pointer;
    Vec2 m_pointerPos{0, 0};
};

}  // namespace engine
