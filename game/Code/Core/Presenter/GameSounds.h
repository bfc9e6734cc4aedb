#pragma once
// The game's sounds, synthesised in code when the game starts: effects for the player's actions
// and the level's moments, and one music loop.
#include "engine/audio/SoundClip.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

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
    /// Every sound above, in the order RegisterAll makes them.
    static constexpr std::array<std::string_view, 11> kNames{kTap,  kLand, kMatch, kCombo,  kBooster, kDenied,
                                                             kTick, kWin,  kLose,  kButton, kMusic};

    /// One voice of a sound. A tone glides exponentially from `f0` to `f1`, rises linearly for
    /// `attack` seconds, then decays exponentially with time constant `decay`, and fades out over
    /// its last 10 ms. Noise is white noise through a one-pole low-pass at `cutoffHz`, rising over
    /// the first `rise` of its length (a fraction) and falling over the rest.
    struct Voice {
        bool noise = false;
        double t0 = 0;           ///< start, seconds
        double len = 0;          ///< length, seconds
        double gain = 1;
        double f0 = 0, f1 = 0;   ///< tone: Hz
        double attack = 0;       ///< tone: seconds
        double decay = 1;        ///< tone: seconds
        double bright = 0;       ///< tone: weight of the 2nd and 3rd partials (0: a pure wave)
        bool triangle = false;   ///< tone: a triangle wave instead of a sine
        double cutoffHz = 0;     ///< noise
        double rise = 0;         ///< noise: fraction of the length, in (0, 1)
        uint32_t seed = 1;       ///< noise: the generator's start (0 counts as 1)
    };
    /// What a sound is made of: its length, the voices added into it in this order, and the peak
    /// its loudest sample is scaled to.
    struct Score {
        double seconds = 0;
        float peak = 0;
        std::vector<Voice> voices;
    };

    /// Renders every sound at the mixer's rate and registers it.
    static void RegisterAll(engine::AudioMixer& mixer);
    /// One sound by name (null for an unknown name); deterministic.
    static std::shared_ptr<engine::SoundClip> Render(std::string_view name, int sampleRate);
    /// The score of a sound by name (empty for an unknown name).
    static std::optional<Score> ScoreOf(std::string_view name);
    /// Draws a score at a rate (samples a second, > 0): seconds * rate + 1 samples, the same every
    /// run.
    static std::shared_ptr<engine::SoundClip> Render(const Score& score, int sampleRate);
};

}  // namespace trayful
