/*
 * Turns named clips into voices on the main thread and sums those voices into float blocks on
 * SDL's audio thread. Play and StartMusicVoice build a voice first and take the device lock just
 * to hand it over; Mix then advances each voice's position and drops effects that have ended. The
 * clip map, names and switches stay on the calling side and need no lock. Voices share ownership
 * of their clips, so replacing a registered clip leaves sounds already started intact.
 */
#include "engine/audio/AudioMixer.h"

#include "engine/app/Engine.h"
#include "engine/log/Log.h"
#include "engine/log/Trace.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace engine {

/// Holds SDL's lock of the device (when one is open) so the callback never sees a half-changed
/// voice list.
class AudioMixer::DeviceLock {
public:
    explicit DeviceLock(uint32_t device) : m_device(device) {
        if (m_device) SDL_LockAudioDevice(m_device);
    }
    ~DeviceLock() {
        if (m_device) SDL_UnlockAudioDevice(m_device);
    }
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

private:
    uint32_t m_device;
};

AudioMixer& AudioMixer::Install(Engine& engine, AudioSettings settings) {
    return engine.SetService(std::make_unique<AudioMixer>(std::move(settings)));
}

AudioMixer* AudioMixer::current() {
    Engine* e = Engine::TryCurrent();
    return e ? e->FindService<AudioMixer>() : nullptr;
}

AudioMixer::AudioMixer(AudioSettings settings) : m_settings(std::move(settings)), m_rate(m_settings.sampleRate > 0 ? m_settings.sampleRate : 44100) {
    if (!m_settings.openDevice) return;
    // Has to be set before the audio subsystem starts, since SDL picks its driver at that point.
    if (!m_settings.driver.empty()) SDL_setenv("SDL_AUDIODRIVER", m_settings.driver.c_str(), 1);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Warning(std::string("audio: no audio subsystem (") + SDL_GetError() + "); the game plays silently");
        return;
    }
    // Tells the destructor that the subsystem needs quitting, even if opening the device fails
    // below.
    m_audioInit = true;
    SDL_AudioSpec want{};
    want.freq = m_rate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 1024;
    want.callback = &AudioMixer::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts our mono float stream to whatever the device wants.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (m_device == 0) {
        Log::Warning(std::string("audio: no audio device (") + SDL_GetError() + "); the game plays silently");
        return;
    }
    // SDL opens devices paused; the callback starts running from here.
    SDL_PauseAudioDevice(m_device, 0);
}

AudioMixer::~AudioMixer() {
    // Closing the device first ends the callbacks, so Mix cannot run on members that are being
    // destroyed.
    if (m_device) SDL_CloseAudioDevice(m_device);
    if (m_audioInit) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        // Shuts SDL down completely only when no other subsystem is still in use.
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    }
}

void AudioMixer::Register(std::string name, std::shared_ptr<const SoundClip> clip) {
    // Refusing null here lets Play and StartMusicVoice dereference any clip they find.
    if (!clip) return;
    m_clips[std::move(name)] = std::move(clip);
}

bool AudioMixer::Has(std::string_view name) const { return m_clips.find(name) != m_clips.end(); }

const SoundClip* AudioMixer::Find(std::string_view name) const {
    auto it = m_clips.find(name);
    return it == m_clips.end() ? nullptr : it->second.get();
}

bool AudioMixer::Play(std::string_view name, float gain) {
    if (!m_effectsOn) return false;
    auto it = m_clips.find(name);
    if (it == m_clips.end()) {
        if (std::find(m_warnedUnknown.begin(), m_warnedUnknown.end(), name) == m_warnedUnknown.end()) {
            m_warnedUnknown.emplace_back(name);
            Log::Warning("audio: no sound named '" + std::string(name) + "'");
        }
        return false;
    }
    Voice v;
    v.clip = it->second;
    // Clip samples to advance per output sample: a 22050 Hz clip mixed at 44100 Hz gives 0.5, so
    // each clip sample spans two output samples.
    v.step = static_cast<double>(v.clip->sampleRate) / m_rate;
    v.gain = std::clamp(gain, 0.f, 1.f);
    {
        DeviceLock lock(m_device);
        // New voices go to the back, so the front one is the oldest. The limit counts as at least
        // 1, so a setting of 0 still lets one effect sound.
        if (static_cast<int>(m_voices.size()) >= std::max(1, m_settings.maxVoices)) m_voices.erase(m_voices.begin());
        m_voices.push_back(std::move(v));
    }
    Trace::Emit("sound", {{"sound", std::string(name)}});
    return true;
}

bool AudioMixer::PlayMusic(std::string_view name, float gain) {
    if (!Has(name)) {
        Log::Warning("audio: no music named '" + std::string(name) + "'");
        return false;
    }
    // A music voice exists only while music is on, so asking for the playing track returns true
    // without restarting it. With music off the result is false, but the name and gain are kept
    // for SetMusicEnabled.
    const bool same = m_musicName == name && m_music.clip;
    m_musicName = std::string(name);
    m_musicGain = std::clamp(gain, 0.f, 1.f);
    if (same || !m_musicOn) return m_musicOn;
    StartMusicVoice();
    return true;
}

void AudioMixer::StartMusicVoice() {
    Voice v;
    // Both callers check Has() first; operator[] would otherwise add a null clip under the name.
    v.clip = m_clips[m_musicName];
    v.step = static_cast<double>(v.clip->sampleRate) / m_rate;
    v.gain = m_musicGain;
    v.loop = true;
    {
        DeviceLock lock(m_device);
        m_music = std::move(v);
    }
    Trace::Emit("music", {{"music", m_musicName}});
}

void AudioMixer::StopMusic() {
    // Clearing the name also keeps a later SetMusicEnabled(true) from bringing the track back.
    m_musicName.clear();
    DeviceLock lock(m_device);
    m_music = Voice{};
}

void AudioMixer::SetEffectsEnabled(bool on) {
    if (m_effectsOn == on) return;
    m_effectsOn = on;
    if (!on) {
        DeviceLock lock(m_device);
        m_voices.clear();
    }
}

void AudioMixer::SetMusicEnabled(bool on) {
    if (m_musicOn == on) return;
    m_musicOn = on;
    if (!on) {
        DeviceLock lock(m_device);
        m_music = Voice{};
    } else if (!m_musicName.empty() && Has(m_musicName)) {
        // The old voice was dropped when music went off, so the track starts again from its
        // beginning.
        StartMusicVoice();
    }
}

int AudioMixer::activeVoices() const {
    DeviceLock lock(m_device);
    return static_cast<int>(m_voices.size());
}

namespace {

/// Adds one voice into out; false once a one-shot voice has run past its end.
template <class V>
bool MixVoice(V& v, float* out, int count) {
    const std::vector<float>& s = v.clip->samples;
    const double size = static_cast<double>(s.size());
    if (s.empty()) return false;
    for (int i = 0; i < count; ++i) {
        if (v.position >= size) {
            if (!v.loop) return false;
            // Keeps the fraction so the loop has no timing jump: position 100.5 in a 100-sample
            // clip becomes 0.5.
            v.position = std::fmod(v.position, size);
        }
        const size_t a = static_cast<size_t>(v.position);
        // The neighbour to blend towards. After the last sample a loop wraps to sample 0, while a
        // one-shot repeats its last sample. At position 3.5 the output is halfway between samples
        // 3 and 4.
        const size_t b = a + 1 < s.size() ? a + 1 : (v.loop ? 0 : a);
        const float f = static_cast<float>(v.position - static_cast<double>(a));
        out[i] += (s[a] + (s[b] - s[a]) * f) * v.gain;
        v.position += v.step;
    }
    // Also reports the end when the clip finishes exactly with the block, so the voice is removed
    // now rather than a block later.
    return v.loop || v.position < size;
}

}  // namespace

void AudioMixer::Mix(float* out, int count) {
    std::fill(out, out + count, 0.f);
    if (m_music.clip) MixVoice(m_music, out, count);
    for (auto it = m_voices.begin(); it != m_voices.end();) {
        if (MixVoice(*it, out, count)) ++it;
        else it = m_voices.erase(it);
    }
    // Many voices at once must not wrap around: a soft knee above 0.8, a hard stop at 1.
    for (int i = 0; i < count; ++i) {
        float x = out[i];
        float a = std::fabs(x);
        // With d = a - 0.8, the added part d / (1 + 5d) stays below 0.2, so the curve nears 1
        // without a sudden bend. A level of 1.0 becomes 0.9 and 1.8 becomes about 0.97; copysign
        // restores the sign.
        if (a > 0.8f) x = std::copysign(std::min(1.f, 0.8f + (a - 0.8f) / (1.f + (a - 0.8f) * 5.f)), x);
        out[i] = x;
    }
}

void AudioMixer::Callback(void* self, uint8_t* stream, int bytes) {
    // SDL holds the device lock while it calls us.
    static_cast<AudioMixer*>(self)->Mix(reinterpret_cast<float*>(stream), bytes / static_cast<int>(sizeof(float)));
}

}  // namespace engine
