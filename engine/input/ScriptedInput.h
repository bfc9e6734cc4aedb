#pragma once
// Timed input for headless runs: a queue of key and pointer actions, each applied at the first
// Poll at or after its time. The app's script runner fills it.
#include "engine/core/Math.h"
#include "engine/input/InputSource.h"
#include "engine/input/KeyCode.h"

#include <functional>
#include <vector>

namespace engine {

struct ScriptedAction {
    enum class Kind { KeyDown, KeyUp, PointerDown, PointerUp, PointerMove };
    double time = 0;  ///< seconds on the source's clock
    Kind kind = Kind::KeyDown;
    KeyCode key = KeyCode::None;  ///< key actions
    Vec2 position{0, 0};          ///< pointer actions: pixels, origin bottom-left
};

class ScriptedInput : public InputSource {
public:
    /// `now` gives the script's clock in seconds; by default the live engine's unscaled time.
    explicit ScriptedInput(std::function<double()> now = {});

    /// Queues an action; actions run in time order, equal times in the order added.
    void Add(const ScriptedAction& action);
    void KeyDown(double time, KeyCode key) { Add({time, ScriptedAction::Kind::KeyDown, key, {}}); }
    void KeyUp(double time, KeyCode key) { Add({time, ScriptedAction::Kind::KeyUp, key, {}}); }
    /// Key down at `time`, up `hold` seconds later (0: within the same frame).
    void KeyPress(double time, KeyCode key, double hold = 0);
    void PointerDown(double time, Vec2 pixels) { Add({time, ScriptedAction::Kind::PointerDown, KeyCode::None, pixels}); }
    void PointerUp(double time, Vec2 pixels) { Add({time, ScriptedAction::Kind::PointerUp, KeyCode::None, pixels}); }
    void PointerMove(double time, Vec2 pixels) { Add({time, ScriptedAction::Kind::PointerMove, KeyCode::None, pixels}); }
    /// Pointer down at `time`, up `hold` seconds later at the same place.
    void Tap(double time, Vec2 pixels, double hold = 0);

    void Poll(InputState& state) override;
    /// Actions not yet applied.
    size_t pending() const { return m_actions.size() - m_next; }
    bool done() const { return pending() == 0; }
    void Clear();

private:
    std::function<double()> m_now;
    std::vector<ScriptedAction> m_actions;  // sorted by time, stable
    size_t m_next = 0;
};

}  // namespace engine
