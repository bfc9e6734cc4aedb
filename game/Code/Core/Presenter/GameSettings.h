#pragma once
// The player's switches, kept in the persistent key-value store across launches: sound effects,
// music and the relaxed mode (levels without a clock). Main thread only.
#include <string_view>

namespace trayful {

class GameSettings {
public:
    /// Store keys: integers 1 (on) or 0 (off); absent reads as the default.
    static constexpr std::string_view kSoundKey = "Trayful_Sound";      ///< default on
    static constexpr std::string_view kMusicKey = "Trayful_Music";      ///< default on
    static constexpr std::string_view kRelaxedKey = "Trayful_Relaxed";  ///< default off

    static bool Sound() { return Read(kSoundKey, true); }
    static bool Music() { return Read(kMusicKey, true); }
    static bool Relaxed() { return Read(kRelaxedKey, false); }
    /// Each writes the switch, saves the store at once and, for sound and music, applies it to
    /// the audio mixer. Without a store nothing is kept, but the mixer still follows.
    static void SetSound(bool on);
    static void SetMusic(bool on);
    static void SetRelaxed(bool on);
    /// Applies the stored sound and music switches to the mixer (the game does it at start).
    static void ApplyToMixer();

private:
    /// A stored value other than 0 or 1 logs one error naming the key and the store file, and
    /// reads as the default (the value is left as it is).
    static bool Read(std::string_view key, bool fallback);
    static void Write(std::string_view key, bool on);
};

}  // namespace trayful
