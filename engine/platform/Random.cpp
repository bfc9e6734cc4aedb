#include "engine/platform/Random.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace engine {

namespace {

struct Shared {
    std::mutex mutex;
    Random::Pcg32 generator{Random::kDefaultSeed, Random::kSharedStream};
};

Shared& State() {
    static Shared shared;
    return shared;
}

}  // namespace

Random::Pcg32::Pcg32(uint64_t seed, uint64_t stream) : m_increment((stream << 1u) | 1u) {
    Next();
    m_state += seed;
    Next();
}

uint32_t Random::Pcg32::Next() {
    const uint64_t old = m_state;
    m_state = old * 6364136223846793005ULL + m_increment;
    const auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    const auto rotation = static_cast<uint32_t>(old >> 59u);
    return (xorshifted >> rotation) | (xorshifted << ((0u - rotation) & 31u));
}

uint32_t Random::Pcg32::Below(uint32_t span) {
    uint64_t product = static_cast<uint64_t>(Next()) * span;
    auto low = static_cast<uint32_t>(product);
    if (low < span) {
        // Redraw the few values that would make some results one draw more likely than others.
        const uint32_t threshold = (0u - span) % span;
        while (low < threshold) {
            product = static_cast<uint64_t>(Next()) * span;
            low = static_cast<uint32_t>(product);
        }
    }
    return static_cast<uint32_t>(product >> 32u);
}

float Random::Pcg32::UnitFloat() {
    // 24 bits fill a float's mantissa exactly; dividing by 2^24 - 1 reaches 1.0 itself. Division
    // is correctly rounded in IEEE arithmetic, so the result is the same everywhere.
    return static_cast<float>(Next() >> 8u) / 16777215.0f;
}

void Random::Seed(uint64_t seed) {
    Shared& s = State();
    std::lock_guard lock(s.mutex);
    s.generator = Pcg32(seed, kSharedStream);
}

int Random::Range(int a, int b) {
    if (b <= a) return a;
    const auto span = static_cast<uint32_t>(static_cast<int64_t>(b) - static_cast<int64_t>(a));
    Shared& s = State();
    std::lock_guard lock(s.mutex);
    return static_cast<int>(static_cast<int64_t>(a) + s.generator.Below(span));
}

float Random::Range(float a, float b) {
    if (a == b || !std::isfinite(a) || !std::isfinite(b)) return a;
    float t;
    {
        Shared& s = State();
        std::lock_guard lock(s.mutex);
        t = s.generator.UnitFloat();
    }
    // In double, b - a cannot overflow for finite floats; fma rounds once on every platform.
    const double value = std::fma(static_cast<double>(b) - static_cast<double>(a), static_cast<double>(t),
                                  static_cast<double>(a));
    return std::clamp(static_cast<float>(value), std::min(a, b), std::max(a, b));
}

float Random::Value() {
    Shared& s = State();
    std::lock_guard lock(s.mutex);
    return s.generator.UnitFloat();
}

}  // namespace engine
