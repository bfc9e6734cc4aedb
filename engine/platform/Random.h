#pragma once
// The one shared random source of the engine and the game.
//
// A PCG32 generator (O'Neill's pcg32, XSH-RR output over a 64-bit LCG) with our own mapping to
// ranges, so a seed yields the same numbers on every platform and standard library: no
// std::uniform_*_distribution, whose results differ between libraries, and no floating-point step
// whose rounding depends on the compiler (the float mapping uses std::fma).
//
// Never seeded, the source behaves as Seed(Random::kDefaultSeed), so runs are reproducible unless
// the app seeds it (`--seed`). Thread-safe: calls are serialized by a lock, though the sequence is
// only reproducible when one thread draws.
#include <cstdint>

namespace engine {

class Random {
public:
    /// The seed in force before any Seed() call: "TRAYFUL" in ASCII.
    static constexpr uint64_t kDefaultSeed = 0x5452415946554CULL;

    /// Restarts the shared sequence; the same seed always gives the same draws.
    static void Seed(uint64_t seed);
    /// Uniform integer in [a, b); returns a (drawing nothing) when b <= a. Unbiased for any span.
    static int Range(int a, int b);
    /// Uniform float between a and b, both ends included, either order; returns a (drawing nothing)
    /// when a == b or either end is not finite.
    static float Range(float a, float b);
    /// Uniform float in [0, 1], both ends included, in steps of 1/(2^24 - 1).
    static float Value();

    /// The generator itself, for code that wants a private stream with the same guarantees.
    class Pcg32 {
    public:
        /// Same seeding as the reference pcg32_srandom_r(initstate, initseq).
        Pcg32(uint64_t seed, uint64_t stream);
        /// Next 32 uniformly distributed bits.
        uint32_t Next();
        /// Uniform integer in [0, span) for span >= 1, by Lemire's multiply-and-reject.
        uint32_t Below(uint32_t span);
        /// Uniform float in [0, 1], both ends included.
        float UnitFloat();

    private:
        uint64_t m_state = 0;
        uint64_t m_increment = 0;
    };

    /// Stream the shared source uses; fixed so the sequence depends on the seed alone.
    static constexpr uint64_t kSharedStream = 0x7472617966756C21ULL;
};

}  // namespace engine
