#pragma once
// A bot that plays a level through the real pointer path: it finds an item's screen position
// through the camera and moves, presses and releases the pointer there, so every tap goes
// through the listener, the highlight and the selection. It prefers objective kinds, completes
// triples it can see, and never fills the tray without a match in reach.
#include "engine/core/Math.h"

#include <optional>
#include <string>

namespace engine {
class InjectedInput;
}

namespace trayful {

class GameplayController;
class SelectItemTest;

class AutoPlayer {
public:
    explicit AutoPlayer(engine::InjectedInput& input) : m_input(input) {}

    /// One frame of play; call once before each engine frame.
    void Tick();
    int taps() const { return m_taps; }
    /// Frames to wait between two taps (a player's rhythm; 0 taps as fast as the tray allows).
    int pauseFrames = 6;

    /// What the bot would tap now, or nothing (exposed for tests).
    SelectItemTest* Choose(GameplayController& gc) const;
    /// The screen point at which `item` is the first thing the pointer ray hits, if any.
    static std::optional<engine::Vec2> VisiblePoint(const SelectItemTest& item);

private:
    engine::InjectedInput& m_input;
    enum class Phase { Idle, Hover, Press, Release } m_phase = Phase::Idle;
    engine::Vec2 m_at{0, 0};
    int m_wait = 0;
    int m_taps = 0;
};

}  // namespace trayful
