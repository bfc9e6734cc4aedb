#include "Core/Presenter/GameSounds.h"

#include "engine/audio/AudioMixer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>

namespace trayful {

namespace {

using Voice = GameSounds::Voice;

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2 * kPi;
/// The fade at the end of every tone, so no voice ends in a click.
constexpr double kRelease = 0.01;

double NoteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

Voice Tone(double t0, double len, double f0, double f1, double gain, double attack, double decay, double bright = 0,
           bool triangle = false) {
    return {.t0 = t0, .len = len, .gain = gain, .f0 = f0, .f1 = f1, .attack = attack, .decay = decay, .bright = bright, .triangle = triangle};
}

Voice Noise(double t0, double len, double gain, double cutoffHz, double rise, uint32_t seed) {
    return {.noise = true, .t0 = t0, .len = len, .gain = gain, .cutoffHz = cutoffHz, .rise = rise, .seed = seed};
}

/// The first i in [0, n] for which `holds(i)` is true, for a condition that stays true once it is.
template <class Condition>
size_t FirstWhere(size_t n, Condition holds) {
    size_t lo = 0, hi = n;
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (holds(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

/// (2/pi) asin(sin x) for x in [0, 2pi): the triangle wave read straight off its phase.
double Triangle(double x) {
    const double y = x < 0.5 * kPi ? x : x < 1.5 * kPi ? kPi - x : x - kTwoPi;
    return y * (2 / kPi);
}

/// A buffer being drawn into; every voice adds itself.
struct Canvas {
    int rate;
    std::vector<float> s;
    Canvas(int sampleRate, double seconds) : rate(sampleRate), s(static_cast<size_t>(seconds * sampleRate) + 1, 0.f) {}

    // Sample i of a voice sits at t = i / rate. The music alone is some two million voice samples,
    // so nothing here calls the maths library per sample unless the tone glides: the frequency
    // steps by a constant ratio, the envelope's decay by a constant factor, a steady tone's sine
    // and cosine come from rotating by the fixed phase step, the partials from the double- and
    // triple-angle identities, and the triangle from the phase itself.
    void Tone(const Voice& v) {
        const size_t from = static_cast<size_t>(v.t0 * rate);
        if (from >= s.size()) return;
        const size_t n = std::min(static_cast<size_t>(v.len * rate), s.size() - from);
        if (n == 0) return;
        float* out = s.data() + from;
        const auto at = [this](size_t i) { return static_cast<double>(i) / rate; };

        // The envelope: t / attack, then exp(-(t - attack) / decay), times the release.
        const size_t decayFrom = FirstWhere(n, [&](size_t i) { return !(at(i) < v.attack); });
        const size_t releaseFrom = FirstWhere(n, [&](size_t i) { return v.len - at(i) < kRelease; });
        const double decayStep = std::exp(-1.0 / (v.decay * rate));
        double decayEnv = std::exp(-(at(decayFrom) - v.attack) / v.decay);

        // The phase advances by 2 pi f / rate before each sample; f = f0 (f1 / f0)^(t / len).
        const double step0 = kTwoPi * v.f0 / rate;
        const double stepRatio = v.f1 != v.f0 ? std::pow(v.f1 / v.f0, 1.0 / (v.len * rate)) : 1.0;
        const double cosStep = std::cos(step0), sinStep = std::sin(step0);

        // One loop for each kind of tone, so the per-sample work is only what that kind needs.
        const auto draw = [&](auto glide, auto triangle, auto bright) {
            double step = step0;
            double cosP = cosStep, sinP = sinStep;  // a steady tone's first sample is at one step
            double phase = 0;                       // kept in [0, 2 pi)
            for (size_t i = 0; i < n; ++i) {
                if constexpr (glide || triangle) {
                    phase += step;
                    if (phase >= kTwoPi) phase -= kTwoPi;
                    if (phase >= kTwoPi) phase = std::fmod(phase, kTwoPi);  // more than a turn a sample
                }
                double sine = 0, cosine = 0;
                if constexpr (glide) {
                    step *= stepRatio;
                    if constexpr (!triangle || bright) {
                        sine = std::sin(phase);
                        cosine = std::cos(phase);
                    }
                } else if constexpr (!triangle || bright) {
                    sine = sinP;
                    cosine = cosP;
                    const double c = cosP * cosStep - sinP * sinStep;
                    sinP = sinP * cosStep + cosP * sinStep;
                    cosP = c;
                }
                double env;
                if (i < decayFrom) {
                    env = at(i) / v.attack;
                } else {
                    env = decayEnv;
                    decayEnv *= decayStep;
                }
                if (i >= releaseFrom) env *= (v.len - at(i)) / kRelease;
                double w;
                if constexpr (triangle)
                    w = Triangle(phase);
                else
                    w = sine;
                if constexpr (bright) w += v.bright * (0.5 * (2 * sine * cosine) + 0.25 * (sine * (3 - 4 * sine * sine)));
                out[i] += static_cast<float>(w * env * v.gain);
            }
        };
        const auto withBright = [&](auto glide, auto triangle) {
            if (v.bright > 0)
                draw(glide, triangle, std::true_type{});
            else
                draw(glide, triangle, std::false_type{});
        };
        const auto withTriangle = [&](auto glide) {
            if (v.triangle)
                withBright(glide, std::true_type{});
            else
                withBright(glide, std::false_type{});
        };
        if (v.f1 != v.f0)
            withTriangle(std::true_type{});
        else
            withTriangle(std::false_type{});
    }
    void Noise(const Voice& v) {
        const size_t from = static_cast<size_t>(v.t0 * rate);
        const size_t n = static_cast<size_t>(v.len * rate);
        const double a = 1 - std::exp(-2 * kPi * v.cutoffHz / rate);
        double y = 0;
        uint32_t x = v.seed ? v.seed : 1;
        for (size_t i = 0; i < n && from + i < s.size(); ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            const double white = (x / 4294967295.0) * 2 - 1;
            y += a * (white - y);
            const double t = static_cast<double>(i) / v.len / rate;
            const double env = t < v.rise ? t / v.rise : (1 - t) / (1 - v.rise);
            s[from + i] += static_cast<float>(y * env * v.gain);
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

GameSounds::Score Music() {
    // Four bars at 100 beats a minute in C major: a soft pad on each bar's chord and a plucked
    // arpeggio of eighth notes over it, looping seamlessly (every voice ends inside the loop).
    const double beat = 0.6;
    const double bar = 4 * beat;
    GameSounds::Score score{.seconds = 4 * bar, .peak = 0.45f, .voices = {}};
    const std::array<std::array<int, 3>, 4> chords{{{60, 64, 67}, {57, 60, 64}, {53, 57, 60}, {55, 59, 62}}};
    for (int b = 0; b < 4; ++b) {
        const double t0 = b * bar;
        const std::array<int, 3>& chord = chords[static_cast<size_t>(b)];
        for (int note : chord) score.voices.push_back(Tone(t0, bar, NoteHz(note - 12), NoteHz(note - 12), 0.10, 0.35, 1.6, 0.0, true));
        score.voices.push_back(Tone(t0, bar * 0.9, NoteHz(chord[0] - 24), NoteHz(chord[0] - 24), 0.16, 0.02, 0.9));
        static constexpr int kPattern[8] = {0, 1, 2, 1, 0, 2, 1, 2};
        for (int e = 0; e < 8; ++e) {
            const int note = chord[static_cast<size_t>(kPattern[e])] + 12;
            score.voices.push_back(Tone(t0 + e * beat / 2, beat / 2, NoteHz(note), NoteHz(note), 0.12, 0.004, 0.12, 0.3));
        }
    }
    return score;
}

}  // namespace

std::optional<GameSounds::Score> GameSounds::ScoreOf(std::string_view name) {
    if (name == kTap) return Score{0.09, 0.35f, {Tone(0, 0.09, 900, 620, 1, 0.003, 0.025, 0.2)}};
    if (name == kLand) return Score{0.12, 0.40f, {Tone(0, 0.12, 240, 150, 1, 0.002, 0.035), Noise(0, 0.04, 0.3, 1800, 0.05, 7)}};
    if (name == kMatch) return Score{0.25, 0.55f, {Tone(0, 0.25, 520, 1100, 1, 0.004, 0.07, 0.4), Noise(0, 0.05, 0.25, 5000, 0.1, 11)}};
    if (name == kCombo) {
        Score score{0.42, 0.45f, {}};
        const int notes[] = {84, 88, 91};
        for (int i = 0; i < 3; ++i) score.voices.push_back(Tone(i * 0.07, 0.42 - i * 0.07, NoteHz(notes[i]), NoteHz(notes[i]), 0.8, 0.003, 0.12, 0.2));
        return score;
    }
    if (name == kBooster) return Score{0.45, 0.5f, {Noise(0, 0.45, 1, 1400, 0.4, 23), Tone(0, 0.45, 300, 900, 0.25, 0.15, 0.3)}};
    if (name == kDenied)
        return Score{0.22, 0.4f, {Tone(0, 0.1, 180, 170, 1, 0.004, 0.08, 0.6, true), Tone(0.11, 0.11, 150, 140, 1, 0.004, 0.08, 0.6, true)}};
    if (name == kTick) return Score{0.05, 0.45f, {Tone(0, 0.05, 1700, 1500, 1, 0.001, 0.012, 0.3)}};
    if (name == kWin) {
        Score score{1.3, 0.6f, {}};
        const int notes[] = {72, 76, 79, 84};  // a rising major arpeggio, rung like bells
        for (int i = 0; i < 4; ++i) score.voices.push_back(Tone(i * 0.13, 1.3 - i * 0.13, NoteHz(notes[i]), NoteHz(notes[i]), 0.8, 0.004, 0.35, 0.35));
        return score;
    }
    if (name == kLose) {
        Score score{1.0, 0.5f, {}};
        const int notes[] = {67, 63, 60};
        for (int i = 0; i < 3; ++i)
            score.voices.push_back(
                Tone(i * 0.22, i == 2 ? 0.56 : 0.24, NoteHz(notes[i]), NoteHz(notes[i]) * (i == 2 ? 0.97 : 1.0), 0.8, 0.01, 0.25, 0.1, true));
        return score;
    }
    if (name == kButton) return Score{0.04, 0.3f, {Tone(0, 0.04, 1300, 1000, 1, 0.001, 0.01)}};
    if (name == kMusic) return Music();
    return std::nullopt;
}

std::shared_ptr<engine::SoundClip> GameSounds::Render(const Score& score, int rate) {
    Canvas c(rate, score.seconds);
    for (const Voice& v : score.voices) {
        if (v.noise)
            c.Noise(v);
        else
            c.Tone(v);
    }
    return c.Done(score.peak);
}

std::shared_ptr<engine::SoundClip> GameSounds::Render(std::string_view name, int rate) {
    std::optional<Score> score = ScoreOf(name);
    return score ? Render(*score, rate) : nullptr;
}

void GameSounds::RegisterAll(engine::AudioMixer& mixer) {
    for (std::string_view name : kNames) mixer.Register(std::string(name), Render(name, mixer.sampleRate()));
}

}  // namespace trayful
