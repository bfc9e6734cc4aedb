#include "Core/Presenter/GameSounds.h"

#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>

namespace trayful {

namespace {

constexpr double kPi = 3.14159265358979323846;

double NoteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

/// A buffer being drawn into; every voice adds itself.
struct Canvas {
    int rate;
    std::vector<float> s;
    Canvas(int sampleRate, double seconds) : rate(sampleRate), s(static_cast<size_t>(seconds * sampleRate) + 1, 0.f) {}

    /// A tone from f0 to f1 (exponential glide) starting at t0 for len seconds: attack, then an
    /// exponential decay with time constant `decay`. `bright` adds the 2nd and 3rd partials.
    void Tone(double t0, double len, double f0, double f1, double gain, double attack, double decay, double bright = 0,
              bool triangle = false) {
        const size_t from = static_cast<size_t>(t0 * rate);
        const size_t n = static_cast<size_t>(len * rate);
        double phase = 0;
        for (size_t i = 0; i < n && from + i < s.size(); ++i) {
            const double t = static_cast<double>(i) / rate;
            const double f = f0 * std::pow(f1 / f0, t / len);
            phase += 2 * kPi * f / rate;
            double env = t < attack ? t / attack : std::exp(-(t - attack) / decay);
            // A short release so no voice ends in a click.
            const double tail = len - t;
            if (tail < 0.01) env *= tail / 0.01;
            double w = triangle ? (2 / kPi) * std::asin(std::sin(phase)) : std::sin(phase);
            if (bright > 0) w += bright * (0.5 * std::sin(2 * phase) + 0.25 * std::sin(3 * phase));
            s[from + i] += static_cast<float>(w * env * gain);
        }
    }
    /// Noise through a one-pole low-pass, shaped by a rise and a fall.
    void Noise(double t0, double len, double gain, double cutoffHz, double rise, uint32_t seed) {
        const size_t from = static_cast<size_t>(t0 * rate);
        const size_t n = static_cast<size_t>(len * rate);
        const double a = 1 - std::exp(-2 * kPi * cutoffHz / rate);
        double y = 0;
        uint32_t x = seed ? seed : 1;
        for (size_t i = 0; i < n && from + i < s.size(); ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            const double white = (x / 4294967295.0) * 2 - 1;
            y += a * (white - y);
            const double t = static_cast<double>(i) / len / rate;
            const double env = t < rise ? t / rise : (1 - t) / (1 - rise);
            s[from + i] += static_cast<float>(y * env * gain);
        }
    }
    std::shared_ptr<engine::SoundClip> Done(float peak) {
        float m = 0;
        for (float v : s) m = std::max(m, std::fabs(v));
        if (m > 0)
            for (float& v : s) v *= peak / m;
        auto clip = std::make_shared<engine::SoundClip>();
        clip->samples = std::move(s);
        clip->sampleRate = rate;
        return clip;
    }
};

std::shared_ptr<engine::SoundClip> Music(int rate) {
    // Four bars at 100 beats a minute in C major: a soft pad on each bar's chord and a plucked
    // arpeggio of eighth notes over it, looping seamlessly (every voice ends inside the loop).
    const double beat = 0.6;
    const double bar = 4 * beat;
    Canvas c(rate, 4 * bar);
    const std::array<std::array<int, 3>, 4> chords{{{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}}};
    for (int b = 0; b < 4; ++b) {
        const double t0 = b * bar;
        for (int note : chords[static_cast<size_t>(b)])
            c.Tone(t0, bar, NoteHz(note - 12), NoteHz(note - 12), 0.10, 0.35, 1.6, 0.0, true);
        c.Tone(t0, bar * 0.9, NoteHz(chords[static_cast<size_t>(b)][0] - 24), NoteHz(chords[static_cast<size_t>(b)][0] - 24),
               0.16, 0.02, 0.9);
        static constexpr int kPattern[8] = {0, 1, 2, 1, 0, 2, 1, 2};
        for (int e = 0; e < 8; ++e) {
            const int note = chords[static_cast<size_t>(b)][static_cast<size_t>(kPattern[e])] + 12;
            c.Tone(t0 + e * beat / 2, beat / 2, NoteHz(note), NoteHz(note), 0.12, 0.004, 0.12, 0.3);
        }
    }
    return c.Done(0.45f);
}

}  // namespace

std::shared_ptr<engine::SoundClip> GameSounds::Render(std::string_view name, int rate) {
    if (name == kTap) {
        Canvas c(rate, 0.09);
        c.Tone(0, 0.09, 900, 620, 1, 0.003, 0.025, 0.2);
        return c.Done(0.35f);
    }
    if (name == kLand) {
        Canvas c(rate, 0.12);
        c.Tone(0, 0.12, 240, 150, 1, 0.002, 0.035);
        c.Noise(0, 0.04, 0.3, 1800, 0.05, 7);
        return c.Done(0.40f);
    }
    if (name == kMatch) {
        Canvas c(rate, 0.25);
        c.Tone(0, 0.25, 520, 1100, 1, 0.004, 0.07, 0.4);
        c.Noise(0, 0.05, 0.25, 5000, 0.1, 11);
        return c.Done(0.55f);
    }
    if (name == kCombo) {
        Canvas c(rate, 0.42);
        const int notes[] = {84, 88, 91};
        for (int i = 0; i < 3; ++i) c.Tone(i * 0.07, 0.42 - i * 0.07, NoteHz(notes[i]), NoteHz(notes[i]), 0.8, 0.003, 0.12, 0.2);
        return c.Done(0.45f);
    }
    if (name == kBooster) {
        Canvas c(rate, 0.45);
        c.Noise(0, 0.45, 1, 1400, 0.4, 23);
        c.Tone(0, 0.45, 300, 900, 0.25, 0.15, 0.3);
        return c.Done(0.5f);
    }
    if (name == kDenied) {
        Canvas c(rate, 0.22);
        c.Tone(0, 0.1, 180, 170, 1, 0.004, 0.08, 0.6, true);
        c.Tone(0.11, 0.11, 150, 140, 1, 0.004, 0.08, 0.6, true);
        return c.Done(0.4f);
    }
    if (name == kTick) {
        Canvas c(rate, 0.05);
        c.Tone(0, 0.05, 1700, 1500, 1, 0.001, 0.012, 0.3);
        return c.Done(0.45f);
    }
    if (name == kWin) {
        Canvas c(rate, 1.3);
        const int notes[] = {72, 76, 79, 84};  // a rising major arpeggio, rung like bells
        for (int i = 0; i < 4; ++i) c.Tone(i * 0.13, 1.3 - i * 0.13, NoteHz(notes[i]), NoteHz(notes[i]), 0.8, 0.004, 0.35, 0.35);
        return c.Done(0.6f);
    }
    if (name == kLose) {
        Canvas c(rate, 1.0);
        const int notes[] = {67, 63, 60};
        for (int i = 0; i < 3; ++i)
            c.Tone(i * 0.22, i == 2 ? 0.56 : 0.24, NoteHz(notes[i]), NoteHz(notes[i]) * (i == 2 ? 0.97 : 1.0), 0.8, 0.01, 0.25, 0.1, true);
        return c.Done(0.5f);
    }
    if (name == kButton) {
        Canvas c(rate, 0.04);
        c.Tone(0, 0.04, 1300, 1000, 1, 0.001, 0.01);
        return c.Done(0.3f);
    }
    if (name == kMusic) return Music(rate);
    return nullptr;
}

void GameSounds::RegisterAll(engine::AudioMixer& mixer) {
    for (std::string_view name : {kTap, kLand, kMatch, kCombo, kBooster, kDenied, kTick, kWin, kLose, kButton, kMusic})
        mixer.Register(std::string(name), Render(name, mixer.sampleRate()));
}

}  // namespace trayful
