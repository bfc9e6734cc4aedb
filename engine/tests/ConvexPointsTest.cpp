#include "engine/physics/ConvexPoints.h"
#include "engine/render/Meshes.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace engine;

TEST(ConvexPointsTest, ReducedHullKeepsTheShapesExtent) {
    for (MeshShape shape : Meshes::All()) {
        const auto& verts = Meshes::Get(shape)->Vertices();
        std::vector<Vec3> reduced = ReduceConvexPoints(verts, 42);
        EXPECT_LE(reduced.size(), 48u) << Meshes::Name(shape);
        // Every reduced point is a mesh point, and along each axis the extent is the same.
        for (int axis = 0; axis < 3; ++axis) {
            float lo = 1e9f, hi = -1e9f, rlo = 1e9f, rhi = -1e9f;
            for (auto& v : verts) lo = std::min(lo, v[axis]), hi = std::max(hi, v[axis]);
            for (auto& v : reduced) rlo = std::min(rlo, v[axis]), rhi = std::max(rhi, v[axis]);
            EXPECT_FLOAT_EQ(lo, rlo) << Meshes::Name(shape) << " axis " << axis;
            EXPECT_FLOAT_EQ(hi, rhi) << Meshes::Name(shape) << " axis " << axis;
        }
    }
    std::vector<Vec3> few = {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    EXPECT_EQ(ReduceConvexPoints(few).size(), 3u) << "small inputs are only deduplicated";
}

namespace {
/// Each point in order, dropped when within 1e-5 of one kept before it: the plain definition.
std::vector<Vec3> DedupeByDefinition(const std::vector<Vec3>& points) {
    std::vector<Vec3> out;
    for (const Vec3& p : points)
        if (std::none_of(out.begin(), out.end(), [&](const Vec3& q) { return glm::distance(p, q) < 1e-5f; })) out.push_back(p);
    return out;
}
}  // namespace

TEST(ConvexPointsTest, DeduplicationDropsExactlyThePointsWithinTheTolerance) {
    // Points straddling grid lines and spaced just under and just over the tolerance, chains of
    // near neighbours (a-b and b-c close, a-c not), far-off coordinates and the meshes' own
    // split vertices: the result must equal the definition's, point for point and in order.
    std::vector<std::vector<Vec3>> cases;
    for (MeshShape shape : Meshes::All()) cases.push_back(Meshes::Get(shape)->Vertices());
    std::vector<Vec3> near;
    const float steps[] = {0.f, 0.6e-5f, 0.99e-5f, 1.01e-5f, 1.7e-5f, 2.0e-5f, 2.2e-5f, 3.9e-5f, 4.1e-5f};
    for (float base : {0.f, 2e-5f, 1.99999e-5f, -1e-5f, 0.37f, -1234.5f})
        for (float s : steps)
            for (int axis = 0; axis < 3; ++axis) {
                Vec3 p(base, -base, 0.5f * base);
                p[axis] += s;
                near.push_back(p);
                p[(axis + 1) % 3] -= 0.7f * s;
                near.push_back(p);
            }
    cases.push_back(near);
    std::vector<Vec3> chain;
    for (int i = 0; i < 40; ++i) chain.emplace_back(0.8e-5f * static_cast<float>(i), 1, 1);
    cases.push_back(chain);
    cases.push_back({{1e30f, 0, 0}, {1e30f, 0, 0}, {-1e30f, 1, 0}, {0, 0, 0}, {0, 0, 0}});
    for (const auto& points : cases) {
        std::vector<Vec3> expected = DedupeByDefinition(points);
        // More directions than points: the reduction only deduplicates.
        EXPECT_EQ(ReduceConvexPoints(points, static_cast<int>(points.size()) + 1), expected) << points.size() << " points";
    }
}
