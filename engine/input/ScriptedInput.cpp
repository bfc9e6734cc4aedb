#include "engine/input/ScriptedInput.h"

#include "engine/app/Engine.h"
#include "engine/input/InputState.h"

#include <algorithm>

namespace engine {

ScriptedInput::ScriptedInput(std::function<double()> now) : m_now(std::move(now)) {
    if (!m_now) m_now = [] {
        Engine* e = Engine::TryCurrent();
        return e ? e->time().unscaledTime : 0.0;
    };
}

void ScriptedInput::Add(const ScriptedAction& action) {
    // Insert after every action at or before its time, keeping equal times in the order added;
    // never before the applied ones.
    auto first = m_actions.begin() + static_cast<std::ptrdiff_t>(m_next);
    auto at = std::upper_bound(first, m_actions.end(), action.time,
            [](double t, const ScriptedAction& a) { return t < a.time; });
    m_actions.insert(at, action);
}

void ScriptedInput::KeyPress(double time, KeyCode key, double hold) {
    KeyDown(time, key);
    KeyUp(time + std::max(0.0, hold), key);
}

void ScriptedInput::Tap(double time, Vec2 pixels, double hold) {
    PointerDown(time, pixels);
    PointerUp(time + std::max(0.0, hold), pixels);
}

void ScriptedInput::Poll(InputState& state) {
    const double now = m_now() + 1e-9;
    while (m_next < m_actions.size() && m_actions[m_next].time <= now) {
        const ScriptedAction& a = m_actions[m_next++];
        switch (a.kind) {
            case ScriptedAction::Kind::KeyDown: state.SetKey(a.key, true); break;
            case ScriptedAction::Kind::KeyUp: state.SetKey(a.key, false); break;
            case ScriptedAction::Kind::PointerDown:
                state.SetPointer(a.position, true);
                break;
            case ScriptedAction::Kind::PointerUp: state.SetPointer(a.position, false); break;
            case ScriptedAction::Kind::PointerMove: state.SetPointerPosition(a.position); break;
        }
    }
    // Drop what has been applied once the queue runs dry, so long scripts do not grow forever.
    if (m_next == m_actions.size()) {
        m_actions.clear();
        m_next = 0;
    }
}

void ScriptedInput::Clear() {
    m_actions.clear();
    m_next = 0;
}

}  // namespace engine
