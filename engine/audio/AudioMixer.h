#pragma once
// A small software mixer on SDL2 audio: named effect clips played as short voices and one music
// loop, each bus with its own on/off switch and gain. The game's main thread calls it; the device
// callback (SDL's audio thread) only reads the voice list under SDL's device lock.
#include "engine/audio/SoundClip.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Engine;

struct AudioSettings {
    bool openDevice = true;        ///< false: no device at all (tests); plays are still traced
    std::string driver;            ///< SDL audio driver to use ("dummy" for headless runs); empty: SDL's choice
    int sampleRate = 44100;        ///< mixing rate (0 or less: 44100); clips at another rate are resampled on the fly
    int maxVoices = 24;            ///< effects beyond this replace the oldest voice
};

/// Engine service. Every effect or music start that is audible (its bus switched on, its clip
/// known) goes to the trace as "sound" {"sound": name} or "music" {"music": name}, whether or not
/// a device is open, so headless runs and tests can check what a player would hear.
class AudioMixer {
public:
    /// Makes the engine's mixer (replacing one installed before). A device that cannot be opened
    /// logs one warning and leaves the mixer silent but working.
    static AudioMixer& Install(Engine& engine, AudioSettings settings = {});
    /// The live engine's mixer, or nullptr.
    static AudioMixer* current();

    explicit AudioMixer(AudioSettings settings);
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    /// Registers (or replaces) a clip under a name.
    void Register(std::string name, std::shared_ptr<const SoundClip> clip);
    bool Has(std::string_view name) const;
    const SoundClip* Find(std::string_view name) const;

    /// Starts an effect (gain in [0, 1]). False when effects are off or the name is unknown (the
    /// latter logs one warning per name).
    bool Play(std::string_view name, float gain = 1.f);
    /// Loops a clip on the music bus, replacing the music playing; the same name again keeps it
    /// going. While music is off it is remembered and starts when music is switched on.
    bool PlayMusic(std::string_view name, float gain = 0.5f);
    void StopMusic();
    /// The music asked for ("" when none), playing or waiting for the music switch.
    const std::string& music() const { return m_musicName; }

    void SetEffectsEnabled(bool on);
    void SetMusicEnabled(bool on);
    bool effectsEnabled() const { return m_effectsOn; }
    bool musicEnabled() const { return m_musicOn; }

    bool deviceOpen() const { return m_device != 0; }
    int sampleRate() const { return m_rate; }
    /// Effect voices sounding now (music not counted).
    int activeVoices() const;

    /// Mixes `count` mono samples into out (replacing its content). The device callback uses it;
    /// tests call it directly on a mixer without a device.
    void Mix(float* out, int count);

private:
    struct Voice {
        std::shared_ptr<const SoundClip> clip;
        double position = 0;  // in clip samples
        double step = 1;      // clip samples per output sample
        float gain = 1;
        bool loop = false;
    };
    class DeviceLock;
    static void Callback(void* self, uint8_t* stream, int bytes);
    void StartMusicVoice();

    AudioSettings m_settings;
    uint32_t m_device = 0;
    int m_rate = 44100;
    bool m_audioInit = false;
    bool m_effectsOn = true;
    bool m_musicOn = true;
    std::map<std::string, std::shared_ptr<const SoundClip>, std::less<>> m_clips;
    std::vector<std::string> m_warnedUnknown;
    std::vector<Voice> m_voices;  // guarded by the device lock while a device is open
    Voice m_music;                // clip null: no music voice
    std::string m_musicName;
    float m_musicGain = 0.5f;
};

}  // namespace engine
