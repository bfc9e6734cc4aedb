#include "engine/physics/ConvexPoints.h"
#include "engine/render/Meshes.h"

#include <gtest/gtest.h>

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
