#pragma once
// The game's sounds, synthesised in code when the game starts: effects for the player's actions
// and the level's moments, and one music loop.
#include "engine/audio/SoundClip.h"

#include <memory>
#include <string_view>

namespace engine {
class AudioMixer;
}

namespace trayful {

struct GameSounds {
    // Effect names (the trace's "sound" lines carry them).
    static constexpr std::string_view kTap = "tap";          ///< an item is picked
    static constexpr std::string_view kLand = "land";        ///< an item settles in its slot
    static constexpr std::string_view kMatch = "match";      ///< three of a kind vanish
    static constexpr std::string_view kCombo = "combo";      ///< a match soon after the last one
    static constexpr std::string_view kBooster = "booster";  ///< a booster is played
    static constexpr std::string_view kDenied = "denied";    ///< a booster without charges is tapped
    static constexpr std::string_view kTick = "tick";        ///< each of the last ten seconds
    static constexpr std::string_view kWin = "win";
    static constexpr std::string_view kLose = "lose";
    static constexpr std::string_view kButton = "button";    ///< a popup or menu button
    static constexpr std::string_view kMusic = "music";      ///< the loop under both scenes

    /// Renders every sound at the mixer's rate and registers it.
    static void RegisterAll(engine::AudioMixer& mixer);
    /// One sound by name (null for an unknown name); deterministic.
    static std::shared_ptr<engine::SoundClip> Render(std::string_view name, int sampleRate);
};

}  // namespace trayful
