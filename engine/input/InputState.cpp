/*
 * Keeps for each control its value now, its value in the frame before and a queue of later
 * changes. BeginFrame has to run before the frame's reports, and Change then shows a report at
 * once or queues it. Presses and releases are read by comparing now with before.
 */
#include "engine/input/InputState.h"

namespace engine {

void InputState::BeginFrame() {
    // The applied entry stays at the front of the queue, so the pointer branch can read its
    // position before removing it.
    auto advance = [](Control& c) {
        c.before = c.now;
        if (c.pending.empty()) return false;
        c.now = c.pending.front().down;
        return true;
    };
    for (Control& k : m_keys)
        if (advance(k)) k.pending.pop_front();
    if (advance(m_pointer)) {
        m_pointerPos = m_pointer.pending.front().pos;
        m_pointer.pending.pop_front();
    }
}

void InputState::Change(Control& c, bool down, Vec2 pos, bool isPointer) {
    // Comparing with the newest queued value, not the shown one, makes queued entries alternate
    // between down and up.
    bool latest = c.pending.empty() ? c.now : c.pending.back().down;
    if (down == latest) {
        // A repeated state can still carry a new position, which belongs to the newest change.
        if (isPointer) {
            if (c.pending.empty()) m_pointerPos = pos;
            else c.pending.back().pos = pos;
        }
        return;
    }
    if (c.pending.empty() && c.now == c.before) {
        // The first change of this frame shows at once.
        c.now = down;
        if (isPointer) m_pointerPos = pos;
        return;
    }
    // As entries alternate, the value left after removing the last one already equals down.
    if (c.pending.size() >= kMaxQueued) {
        // The newest queued change and this one cancel out; the final state stays right.
        c.pending.pop_back();
        return;
    }
    // From rest, down, up and down in one frame show the first down and queue the other two for
    // the next two frames.
    c.pending.push_back({down, pos});
}

void InputState::SetKey(KeyCode key, bool down) {
    int i = static_cast<int>(key);
    // Slot 0 stands for None and is never set.
    if (i <= 0 || i >= kKeyCodeCount) return;
    Change(m_keys[static_cast<size_t>(i)], down, {}, false);
}

void InputState::SetPointer(Vec2 pixels, bool down) { Change(m_pointer, down, pixels, true); }

void InputState::SetPointerPosition(Vec2 pixels) {
    if (m_pointer.pending.empty()) m_pointerPos = pixels;
    else m_pointer.pending.back().pos = pixels;
}

void InputState::ReleaseAll() {
    for (Control& k : m_keys) Change(k, false, {}, false);
    // The latest known position is passed so that the release does not move the pointer.
    Change(m_pointer, false, m_pointer.pending.empty() ? m_pointerPos : m_pointer.pending.back().pos, true);
}

// Clearing before as well as now is what keeps GetKeyUp false for keys that were held.
void InputState::Clear() {
    for (Control& k : m_keys) k = Control{};
    m_pointer = Control{};
    m_pointerPos = Vec2(0, 0);
}

bool InputState::GetKey(KeyCode key) const {
    int i = static_cast<int>(key);
    return i > 0 && i < kKeyCodeCount && m_keys[static_cast<size_t>(i)].now;
}

bool InputState::GetKeyDown(KeyCode key) const {
    int i = static_cast<int>(key);
    if (i <= 0 || i >= kKeyCodeCount) return false;
    const Control& c = m_keys[static_cast<size_t>(i)];
    return c.now && !c.before;
}

bool InputState::GetKeyUp(KeyCode key) const {
    int i = static_cast<int>(key);
    if (i <= 0 || i >= kKeyCodeCount) return false;
    const Control& c = m_keys[static_cast<size_t>(i)];
    return !c.now && c.before;
}

bool InputState::anyKey() const {
    if (m_pointer.now) return true;
    for (const Control& k : m_keys)
        if (k.now) return true;
    return false;
}

bool InputState::anyKeyDown() const {
    if (pointerDown()) return true;
    for (const Control& k : m_keys)
        if (k.now && !k.before) return true;
    return false;
}

size_t InputState::queuedChanges() const {
    size_t n = m_pointer.pending.size();
    for (const Control& k : m_keys) n += k.pending.size();
    return n;
}

}  // namespace engine
