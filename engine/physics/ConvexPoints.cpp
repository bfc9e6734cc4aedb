#include "engine/physics/ConvexPoints.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
std::vector<Vec3> Dedupe(const std::vector<Vec3>& points) {
    std::vector<Vec3> out;
    for (const Vec3& p : points) {
        bool seen = false;
        for (const Vec3& q : out)
            if (glm::distance(p, q) < 1e-5f) {
                seen = true;
                break;
            }
        if (!seen) out.push_back(p);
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
