/*
 * Holds the random source to its promises: the pcg32 generator to known outputs, then the shared
 * source that runs on it. Tests that draw from the shared source seed it first, since its state
 * carries over from one test to the next. The fixed seeds also make the statistical tests
 * repeatable, so a tolerance is either met on each run or missed on each run.
 */
#include "engine/platform/Random.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace engine {
namespace {

// The reference pcg32 demo's first outputs for initstate 42, initseq 54.
TEST(RandomPcg32, MatchesTheReferenceSequence) {
    Random::Pcg32 generator(42u, 54u);
    const uint32_t expected[] = {0xa15c02b7u, 0x7b47f409u, 0xba1d3330u, 0x83d2f293u, 0xbfa4784bu, 0xcbed606eu};
    for (uint32_t want : expected) EXPECT_EQ(generator.Next(), want);
}

// Seeds the shared source, then takes 50 rounds of an int, a float and a unit value, 150 numbers
// in all. Each converts to double without rounding, so equal vectors mean equal draws.
std::vector<double> MixedDraws(uint64_t seed) {
    Random::Seed(seed);
    std::vector<double> out;
    for (int i = 0; i < 50; ++i) {
        out.push_back(Random::Range(-1000, 1000));
        out.push_back(Random::Range(-2.5f, 7.5f));
        out.push_back(Random::Value());
    }
    return out;
}

TEST(Random, SameSeedGivesTheSameSequence) {
    const auto first = MixedDraws(1234);
    EXPECT_EQ(MixedDraws(1234), first);
    EXPECT_NE(MixedDraws(1235), first);
    EXPECT_EQ(MixedDraws(Random::kDefaultSeed), MixedDraws(Random::kDefaultSeed));
}

TEST(Random, SharedSourceIsTheGeneratorOnItsStream) {
    Random::Seed(99);
    // A private generator with the same seed and stream must stay in step for 20 values, which
    // fails if Value() takes more than one UnitFloat() worth of draws.
    Random::Pcg32 twin(99, Random::kSharedStream);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(Random::Value(), twin.UnitFloat());
}

TEST(Random, IntRangeStaysBelowTheUpperBoundAndCoversEveryValue) {
    struct Case { int a, b; };
    // The upper bound is excluded, so {10, 11} and {-1, 0} can give one value only, and {INT_MAX -
    // 3, INT_MAX} gives three.
    const Case cases[] = {{0, 5}, {-3, 3}, {10, 11}, {INT_MIN, INT_MIN + 4}, {INT_MAX - 3, INT_MAX}, {-1, 0}};
    Random::Seed(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + ".." + std::to_string(c.b));
        std::map<int, int> seen;
        for (int i = 0; i < 2000; ++i) {
            int v = Random::Range(c.a, c.b);
            ASSERT_GE(v, c.a);
            ASSERT_LT(v, c.b);
            ++seen[v];
        }
        // The width is taken in 64 bits. With the bounds checked above, a matching count of
        // distinct values means that none was missed.
        EXPECT_EQ(static_cast<int64_t>(seen.size()), static_cast<int64_t>(c.b) - c.a);
    }
}

TEST(Random, IntRangeSpanningAllIntegersNeverReturnsTheUpperBound) {
    Random::Seed(8);
    int negative = 0, positive = 0;
    for (int i = 0; i < 10000; ++i) {
        // This span is 2^32 - 1, too wide for a signed int, so a plain b - a would overflow.
        int v = Random::Range(INT_MIN, INT_MAX);
        ASSERT_NE(v, INT_MAX);
        (v < 0 ? negative : positive)++;
    }
    EXPECT_GT(negative, 4000);
    EXPECT_GT(positive, 4000);
}

// A span of 3 * 2^30 is where reducing a 32-bit draw by modulo would go most wrong: the lowest
// third of the range would come up half the time instead of a third.
TEST(Random, IntRangeIsUnbiasedForSpansNear2To32) {
    Random::Seed(13);
    constexpr int kDraws = 30000;
    int lowestThird = 0;
    // The range starts at -2^31 and each third is 2^30 wide, so the lowest third ends at -2^30.
    for (int i = 0; i < kDraws; ++i) lowestThird += Random::Range(INT_MIN, 1 << 30) < -(1 << 30) ? 1 : 0;
    EXPECT_NEAR(static_cast<double>(lowestThird) / kDraws, 1.0 / 3.0, 0.02);
}

TEST(Random, IntRangeIsUniform) {
    Random::Seed(9);
    constexpr int kBuckets = 10, kDraws = 100000;
    int counts[kBuckets] = {};
    for (int i = 0; i < kDraws; ++i) ++counts[Random::Range(0, kBuckets)];
    // Each bucket expects 10000 hits and may be off by 500, about five standard deviations.
    for (int count : counts) EXPECT_NEAR(count, kDraws / kBuckets, kDraws / kBuckets / 20);
}

TEST(Random, FloatRangeStaysWithinBothEnds) {
    struct Case { float a, b; };
    const Case cases[] = {
        {0.f, 1.f}, {-5.f, 5.f}, {2.f, -2.f}, {1e-30f, 2e-30f}, {-FLT_MAX, FLT_MAX}, {1.f, std::nextafter(1.f, 2.f)},
    };
    Random::Seed(10);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + ".." + std::to_string(c.b));
        const float lo = std::min(c.a, c.b), hi = std::max(c.a, c.b);
        // Computed in double so that the midpoint of two neighbouring floats lies strictly between
        // them; that case passes only if both ends turn up.
        const double mid = (static_cast<double>(lo) + hi) / 2;
        int below = 0, above = 0;
        for (int i = 0; i < 2000; ++i) {
            float v = Random::Range(c.a, c.b);
            ASSERT_GE(v, lo);
            ASSERT_LE(v, hi);
            (v < mid ? below : above)++;
        }
        EXPECT_GT(below, 0);
        EXPECT_GT(above, 0);
    }
}

TEST(Random, ValueCoversZeroToOne) {
    Random::Seed(11);
    double sum = 0;
    float lowest = 1.f, highest = 0.f;
    constexpr int kDraws = 50000;
    for (int i = 0; i < kDraws; ++i) {
        float v = Random::Value();
        ASSERT_GE(v, 0.f);
        ASSERT_LE(v, 1.f);
        sum += v;
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    EXPECT_NEAR(sum / kDraws, 0.5, 0.01);
    EXPECT_LT(lowest, 0.001f);
    EXPECT_GT(highest, 0.999f);
}

TEST(Random, DegenerateRangesReturnTheFirstEndAndDrawNothing) {
    struct IntCase { int a, b; };
    const IntCase ints[] = {{5, 5}, {5, 3}, {INT_MAX, INT_MIN}, {0, -1}};
    struct FloatCase { float a, b; };
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    // A non-finite end makes a float range degenerate, but reversed finite ends do not, unlike for
    // ints, where {5, 3} yields 5.
    const FloatCase floats[] = {{2.f, 2.f}, {-0.f, 0.f}, {inf, 1.f}, {0.f, inf}, {-inf, inf}, {0.f, nan}, {nan, 1.f}};

    Random::Seed(12);
    const float expectedNext = Random::Value();
    Random::Seed(12);
    for (const IntCase& c : ints) EXPECT_EQ(Random::Range(c.a, c.b), c.a) << c.a << ".." << c.b;
    for (const FloatCase& c : floats) {
        float v = Random::Range(c.a, c.b);
        // NaN never equals itself, so it needs its own check.
        if (std::isnan(c.a)) EXPECT_TRUE(std::isnan(v));
        else EXPECT_EQ(v, c.a) << c.a << ".." << c.b;
    }
    EXPECT_EQ(Random::Value(), expectedNext) << "a degenerate range consumed a draw";
}

}  // namespace
}  // namespace engine
