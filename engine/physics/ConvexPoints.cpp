#include "engine/physics/ConvexPoints.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace engine {

namespace {
constexpr float kSamePoint = 1e-5f;  // points closer than this are one point
constexpr double kCell = 2.0 * kSamePoint;
// Cells of far-off (and non-finite) points are clamped to this; their distance test still decides.
constexpr double kFarCell = 1e15;

int64_t CellOf(float v) {
    double c = std::floor(static_cast<double>(v) / kCell);
    return static_cast<int64_t>(std::isnan(c) ? 0.0 : std::clamp(c, -kFarCell, kFarCell));
}

uint64_t CellHash(int64_t x, int64_t y, int64_t z) {
    uint64_t h = static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
    h ^= static_cast<uint64_t>(z) * 0x165667B19E3779F9ull + (h << 6) + (h >> 2);
    return h ^ (h >> 29);
}

/// The points in their order, each dropped when it lies within kSamePoint of one kept before it.
/// Kept points are bucketed by a grid of cells twice the tolerance wide, so a point is compared
/// only with those of the 27 cells around its own: linear time instead of quadratic (a render
/// mesh has thousands of vertices).
std::vector<Vec3> Dedupe(const std::vector<Vec3>& points) {
    std::vector<Vec3> out;
    out.reserve(points.size());
    size_t buckets = 16;
    while (buckets < 2 * points.size()) buckets *= 2;
    std::vector<int32_t> head(buckets, -1), next;  // per bucket, a chain of kept points
    next.reserve(points.size());
    for (const Vec3& p : points) {
        int64_t cx = CellOf(p.x), cy = CellOf(p.y), cz = CellOf(p.z);
        bool seen = false;
        for (int64_t dx = -1; dx <= 1 && !seen; ++dx)
            for (int64_t dy = -1; dy <= 1 && !seen; ++dy)
                for (int64_t dz = -1; dz <= 1 && !seen; ++dz)
                    for (int32_t i = head[CellHash(cx + dx, cy + dy, cz + dz) & (buckets - 1)]; i >= 0; i = next[size_t(i)])
                        if (glm::distance(p, out[size_t(i)]) < kSamePoint) {
                            seen = true;
                            break;
                        }
        if (seen) continue;
        int32_t& first = head[CellHash(cx, cy, cz) & (buckets - 1)];
        next.push_back(first);
        first = static_cast<int32_t>(out.size());
        out.push_back(p);
    }
    return out;
}

/// Directions spread over the sphere (a Fibonacci spiral), plus the six axes so boxes keep
/// their faces exactly.
std::vector<Vec3> Directions(int n) {
    std::vector<Vec3> dirs = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const float golden = 3.14159265f * (3.f - std::sqrt(5.f));
    for (int i = 0; i < n; ++i) {
        float y = 1 - (i + 0.5f) * 2.f / static_cast<float>(n);
        float r = std::sqrt(std::max(0.f, 1 - y * y));
        float a = golden * static_cast<float>(i);
        dirs.emplace_back(std::cos(a) * r, y, std::sin(a) * r);
    }
    return dirs;
}
}  // namespace

std::vector<Vec3> ReduceConvexPoints(const std::vector<Vec3>& points, int directions) {
    std::vector<Vec3> unique = Dedupe(points);
    if (static_cast<int>(unique.size()) <= directions) return unique;
    std::vector<Vec3> picked;
    for (const Vec3& d : Directions(directions)) {
        const Vec3* best = &unique[0];
        float bestDot = glm::dot(unique[0], d);
        for (const Vec3& p : unique) {
            float v = glm::dot(p, d);
            if (v > bestDot) {
                bestDot = v;
                best = &p;
            }
        }
        picked.push_back(*best);
    }
    return Dedupe(picked);
}

}  // namespace engine
