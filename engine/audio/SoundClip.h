#pragma once
// A sound held in memory: mono float samples in [-1, 1] at one sample rate.
#include <cstdint>
#include <vector>

namespace engine {

struct SoundClip {
    std::vector<float> samples;  ///< mono, [-1, 1]
    int sampleRate = 44100;      ///< samples per second

    double seconds() const { return sampleRate > 0 ? static_cast<double>(samples.size()) / sampleRate : 0.0; }
};

}  // namespace engine
