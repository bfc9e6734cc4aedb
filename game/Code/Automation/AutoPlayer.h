#pragma once
// A bot that plays a level through the real pointer path: it finds an item's screen position
// through the camera and moves, presses and releases the pointer there, so every tap goes
// through the listener, the highlight and the selection. It prefers objective kinds, completes
// triples it can see, and never fills the tray without a match in reach.
//
// In a storm it plays like a hurried player instead: a tap every 1 to 40 frames, whatever is
// still flying, on kinds a player would go for, with boosters pressed now and then.
#include "engine/core/Math.h"

#include <cstdint>
#include <optional>
#include <random>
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

    /// Switches to storm play, with its own random source so the level's own draws stay as
    /// they would be.
    void EnableStorm(uint64_t seed) {
        m_storm = true;
        m_random.seed(seed);
    }
    /// Storm rhythm: frames between taps are drawn from this range.
    int stormMinFrames = 1, stormMaxFrames = 40;
    /// Share of storm taps that press a booster button instead of an item.
    double stormBoosterShare = 0.08;
    int boosterTaps() const { return m_boosterTaps; }

    /// What the bot would tap now, or nothing (exposed for tests).
    SelectItemTest* Choose(GameplayController& gc) const;
    /// The screen point at which `item` is the first thing the pointer ray hits, if any.
    static std::optional<engine::Vec2> VisiblePoint(const SelectItemTest& item);

private:
    /// The storm's next target: a screen point on a heap item or a booster button.
    std::optional<engine::Vec2> StormTarget(GameplayController& gc);

    engine::InjectedInput& m_input;
    bool m_storm = false;
    std::mt19937_64 m_random;
    int m_boosterTaps = 0;
    enum class Phase { Idle, Hover, Press, Release } m_phase = Phase::Idle;
    engine::Vec2 m_at{0, 0};
    int m_wait = 0;
    int m_taps = 0;
};

}  // namespace trayful
