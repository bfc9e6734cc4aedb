/*
 * Holds the drawn sounds to two independent references. DrawPlainly builds a slow, direct version
 * of a score, Compare finds the largest gap between it and the clip from GameSounds::Render, and
 * kTolerance bounds that gap. The first test feeds in the named sounds at three rates, the second
 * hand-made scores of one voice that reach rare branches. Both sides there start from the same
 * score, so an edited score would pass unnoticed; the last test therefore compares the clips with
 * stored numbers.
 */
#include "Core/Presenter/GameSounds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using trayful::GameSounds;

namespace {

constexpr double kPi = 3.14159265358979323846;

/// A score drawn with the synthesis written out plainly, one library call per formula per sample:
/// what the fast drawing must reproduce.
std::vector<float> DrawPlainly(const GameSounds::Score& score, int rate) {
    // The length is cut to whole samples plus one: 0.5 s at 44100 Hz gives 22051. The run starts
    // at zero because voices are added on top of each other.
    std::vector<float> s(static_cast<size_t>(score.seconds * rate) + 1, 0.f);
    for (const GameSounds::Voice& v : score.voices) {
        // Start and length are cut to whole samples separately, so 0.005 s at 22050 Hz is 110
        // samples, not 110.25.
        const size_t from = static_cast<size_t>(v.t0 * rate);
        const size_t n = static_cast<size_t>(v.len * rate);
        if (v.noise) {
            // Coefficient of a one-pole low-pass filter: the higher the cutoff, the nearer it is
            // to 1 and the more of the raw noise gets through.
            const double a = 1 - std::exp(-2 * kPi * v.cutoffHz / rate);
            double y = 0;
            // Zero is a fixed point of the shifts and xors below, so a seed of 0 would give a
            // constant instead of noise; 1 stands in for it. The same seed always gives the same
            // noise, which makes a sample-by-sample comparison possible.
            uint32_t x = v.seed ? v.seed : 1;
            for (size_t i = 0; i < n && from + i < s.size(); ++i) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                const double white = (x / 4294967295.0) * 2 - 1;
                y += a * (white - y);
                // Here t is a fraction of the voice, not seconds as in the tone loop. With a rise
                // of 0.25 the level climbs to 1 at a quarter of the voice and is back at 0.5 when
                // t is 0.625. A rise of 0 takes the second branch from the start and so never
                // divides by zero.
                const double t = static_cast<double>(i) / v.len / rate;
                const double env = t < v.rise ? t / v.rise : (1 - t) / (1 - v.rise);
                s[from + i] += static_cast<float>(y * env * v.gain);
            }
            continue;
        }
        // The phase is summed in long double: a sum of doubles is itself some 1e-5 off after half a
        // minute of a steady tone, too far to judge the drawing by.
        long double sum = 0;
        // The second condition cuts a voice at the end of the score. With t0 0.1 and len 0.3 in a
        // 0.2 s score at 22050 Hz, the voice starts at sample 2205 of 4411, and only its first
        // 2206 samples are added.
        for (size_t i = 0; i < n && from + i < s.size(); ++i) {
            const double t = static_cast<double>(i) / rate;
            // The pitch glides by equal ratios, not equal steps: from 300 to 1200 Hz over 0.3 s it
            // is at 600 Hz after 0.15 s. Equal ends give a steady tone.
            const double f = v.f0 * std::pow(v.f1 / v.f0, t / v.len);
            // The step is added before the phase is used, so the first sample is already one step
            // in. Swapping the two would put every tone a sample late.
            sum += 2 * kPi * f / rate;
            const double phase = static_cast<double>(sum);
            // A straight climb to 1, then a decay to about 0.37 after each further `decay`
            // seconds. An attack of 0 skips the division.
            double env = t < v.attack ? t / v.attack : std::exp(-(t - v.attack) / v.decay);
            const double tail = v.len - t;
            // The last 10 ms fade to nothing so that a voice doesn't stop with a jump. The fade
            // multiplies whatever the envelope gives, so a voice of 5 ms starts at half level at
            // most.
            if (tail < 0.01) env *= tail / 0.01;
            // The arcsine of a sine folds the phase into a triangle between -pi/2 and pi/2, and
            // 2/pi scales that to -1..1. The partials below stay sines even on a triangle.
            double w = v.triangle ? (2 / kPi) * std::asin(std::sin(phase)) : std::sin(phase);
            if (v.bright > 0) w += v.bright * (0.5 * std::sin(2 * phase) + 0.25 * std::sin(3 * phase));
            s[from + i] += static_cast<float>(w * env * v.gain);
        }
    }
    // The mix is scaled so that its loudest sample equals the score's peak; gains thus only set
    // the balance between voices. A silent score, such as one whose voice starts after the end, is
    // left as zeros.
    float m = 0;
    for (float x : s) m = std::max(m, std::fabs(x));
    if (m > 0)
        for (float& x : s) x *= score.peak / m;
    return s;
}

/// The largest difference between two equally long sample runs, and where it is.
struct Difference {
    double most = 0;
    size_t at = 0;
};
// Only the common length is compared, so callers assert equal sizes first. The strict comparison
// keeps the first of several equal maxima.
Difference Compare(const std::vector<float>& a, const std::vector<float>& b) {
    Difference d;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        const double x = std::fabs(double(a[i]) - double(b[i]));
        if (x > d.most) d = {x, i};
    }
    return d;
}

// Full scale is 1. Float samples carry about 6e-8 of rounding at the sounds' peaks; the plain and
// the fast formulas agree to that, so a millionth leaves room for a different maths library and
// still catches a phase a sample late, a wrong decay or a bent triangle by orders of magnitude.
constexpr double kTolerance = 1e-6;

}  // namespace

TEST(GameSoundsSynthesis, EverySoundAtEveryRateMatchesThePlainFormulasSampleForSample) {
    for (int rate : {22050, 44100, 48000}) {
        for (std::string_view name : GameSounds::kNames) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(rate) + " Hz");
            const std::optional<GameSounds::Score> score = GameSounds::ScoreOf(name);
            ASSERT_TRUE(score.has_value());
            const std::vector<float> plain = DrawPlainly(*score, rate);
            const auto clip = GameSounds::Render(name, rate);
            ASSERT_NE(clip, nullptr);
            EXPECT_EQ(clip->sampleRate, rate);
            ASSERT_EQ(clip->samples.size(), plain.size());
            const Difference d = Compare(clip->samples, plain);
            EXPECT_LE(d.most, kTolerance) << "at sample " << d.at;
        }
    }
    // An unknown name gives an empty optional, which is why the loop checks has_value before using
    // a score.
    EXPECT_FALSE(GameSounds::ScoreOf("no such sound").has_value());
}

TEST(GameSoundsSynthesis, EachKindOfToneMatchesThePlainFormulasIncludingTheRareCases) {
    using Voice = GameSounds::Voice;
    struct Case {
        const char* what;
        double seconds;
        int rate;
        Voice voice;
    };
    // Each case singles out one branch or limit, with unnamed fields left at the Voice defaults.
    // For the fast turns, 7000 Hz at 22050 Hz moves the phase 0.32 of a turn per sample, and 25000
    // Hz moves it 1.13 turns.
    const Case cases[] = {
        {"a steady sine", 0.5, 44100, {.len = 0.5, .f0 = 440, .f1 = 440, .attack = 0.01, .decay = 0.2}},
        {"a steady sine with partials", 0.5, 44100, {.len = 0.5, .f0 = 523, .f1 = 523, .attack = 0.01, .decay = 0.2, .bright = 0.5}},
        {"a steady triangle", 0.5, 44100, {.len = 0.5, .f0 = 110, .f1 = 110, .attack = 0.2, .decay = 1, .triangle = true}},
        {"a steady triangle with partials", 0.5, 44100,
         {.len = 0.5, .f0 = 196, .f1 = 196, .attack = 0.01, .decay = 0.3, .bright = 0.2, .triangle = true}},
        {"a rising glide", 0.3, 48000, {.len = 0.3, .f0 = 300, .f1 = 1200, .attack = 0.05, .decay = 0.1}},
        {"a falling glide with partials", 0.3, 48000, {.len = 0.3, .f0 = 2000, .f1 = 400, .attack = 0.002, .decay = 0.05, .bright = 0.4}},
        {"a falling triangle glide", 0.3, 48000, {.len = 0.3, .f0 = 200, .f1 = 150, .attack = 0.004, .decay = 0.1, .triangle = true}},
        {"a triangle glide with partials", 0.3, 48000,
         {.len = 0.3, .f0 = 180, .f1 = 260, .attack = 0.004, .decay = 0.1, .bright = 0.6, .triangle = true}},
        {"no attack", 0.2, 22050, {.len = 0.2, .f0 = 700, .f1 = 700, .attack = 0, .decay = 0.05, .bright = 0.3}},
        {"a voice that runs past the end", 0.2, 22050, {.t0 = 0.1, .len = 0.3, .f0 = 330, .f1 = 500, .attack = 0.01, .decay = 0.5}},
        {"a voice that starts after the end", 0.2, 22050, {.t0 = 0.3, .len = 0.1, .f0 = 330, .f1 = 330, .attack = 0.01, .decay = 0.5}},
        {"a voice shorter than its release", 0.2, 22050, {.t0 = 0.05, .len = 0.005, .f0 = 900, .f1 = 900, .attack = 0.001, .decay = 0.5}},
        {"more than a quarter turn a sample", 0.2, 22050,
         {.len = 0.2, .f0 = 7000, .f1 = 7000, .attack = 0.01, .decay = 1, .bright = 0.2, .triangle = true}},
        {"more than a full turn a sample", 0.2, 22050, {.len = 0.2, .f0 = 25000, .f1 = 30000, .attack = 0.01, .decay = 1, .triangle = true}},
        // Half a minute of one steady voice: a rotation that drifted would show by the end.
        {"a long steady tone", 30, 48000, {.len = 30, .f0 = 1234.5, .f1 = 1234.5, .attack = 0.01, .decay = 1000, .bright = 0.3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixed peak brings every audible case to the same loudness, so one tolerance is
        // equally strict for them.
        const GameSounds::Score score{.seconds = c.seconds, .peak = 0.5f, .voices = {c.voice}};
        const std::vector<float> plain = DrawPlainly(score, c.rate);
        const auto clip = GameSounds::Render(score, c.rate);
        ASSERT_EQ(clip->samples.size(), plain.size());
        const Difference d = Compare(clip->samples, plain);
        EXPECT_LE(d.most, kTolerance) << "at sample " << d.at;
    }
}

TEST(GameSoundsSynthesis, EverySoundIsStillTheOneItWasTunedAs) {
    // Taken from the sounds at 48 kHz when they were tuned: the length, the mean square, and the
    // samples at n k / 8 + 101 for k = 0..7. A score edited by mistake shows here.
    struct Tuned {
        std::string_view name;
        size_t length;
        double meanSquare;
        std::array<double, 8> samples;
    };
    // Lengths include the extra sample: "tap" is 0.09 s, 4320 + 1, and "music" is 9.6 s, 460800 +
    // 1.
    const Tuned tuned[] = {
        {"tap", 4321, 0.00973597502, {-0.178007767, -0.209693402, 0.0841755345, 0.00413902337, -0.0118022589, -0.0310841333, 0.00849908218, -0.0131570678}},
        {"land", 5761, 0.0100906236, {0.0123911947, -0.0306774229, 0.148904517, 0.0886349156, 0.0651619509, -0.00629527029, -0.0104290815, -0.000155774222}},
        {"match", 12001, 0.0175009312, {0.247789875, 0.277210623, 0.149754241, -0.117522486, 0.018701056, 0.0273693055, -0.0325408243, -0.0223938338}},
        {"combo", 20161, 0.0145729226, {0.176297829, 0.159389138, 0.00297500426, -0.0705040917, 0.14051874, -0.00102183421, -0.103511937, 0.0137116527}},
        {"booster", 21601, 0.0129925525, {-0.00364592345, -0.0140787447, -0.144788772, -0.0784410909, 0.174635857, -0.109095484, -0.138569877, 0.0462873019}},
        {"denied", 10561, 0.0239668415, {0.0664465427, 0.188316032, 0.1975054, -0.144637957, 0.10407681, 0.0792040527, 0.0496200174, 0.0523796119}},
        {"tick", 2401, 0.0133292489, {-0.218192667, 0.1824352, 0.066874817, -0.0360583961, -0.0227925647, 0.0111744367, 0.0168625545, -0.0034207087}},
        {"win", 62401, 0.0206947064, {0.126636371, -0.0837344676, -0.0919472873, 0.357644409, 0.235525161, 0.0428791083, 0.071773462, -0.00930022821}},
        {"lose", 48001, 0.0169799855, {-0.0575512052, -0.171656668, -0.00905765966, -0.112571128, 0.279987007, -0.149821609, -0.0170588344, 0.0050758305}},
        {"button", 1921, 0.00640751888, {-0.277555168, 0.0520806126, 0.0838055983, 0.0225100089, -0.0371417142, 0.0214111861, -0.00916743372, -0.00206248392}},
        {"music", 460801, 0.00800151634, {0.0705788434, 0.0873927027, -0.0245099552, 0.144003242, -0.0482330807, 0.0525457934, -0.0527919345, -0.123099476}},
    };
    // A sound added to kNames without a row here fails at once.
    ASSERT_EQ(std::size(tuned), GameSounds::kNames.size());
    for (const Tuned& t : tuned) {
        SCOPED_TRACE(std::string(t.name));
        const auto clip = GameSounds::Render(t.name, 48000);
        ASSERT_NE(clip, nullptr);
        ASSERT_EQ(clip->samples.size(), t.length);
        double sum = 0;
        for (float v : clip->samples) sum += double(v) * v;
        // The bound is relative, a hundred-thousandth of the stored value, so quiet and loud
        // sounds are held equally tightly.
        EXPECT_NEAR(sum / double(t.length), t.meanSquare, t.meanSquare * 1e-5);
        // Multiplying before dividing spreads the points over the whole clip. For "tap", k = 1
        // reads 4321 / 8 + 101 = 641. Even the shortest clip, "button", stays in range: k = 7
        // reads 1781 of 1921.
        for (size_t k = 0; k < t.samples.size(); ++k) EXPECT_NEAR(clip->samples[t.length * k / 8 + 101], t.samples[k], kTolerance) << "k = " << k;
    }
}
