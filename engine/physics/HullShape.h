#pragma once
// Bullet's convex hull shape with a faster support query. GJK asks a hull for its farthest point
// along a direction dozens of times for every pair it measures, and the stock query walks the
// points one by one through a single chain of compares. This one keeps a copy of the points in
// columns and walks four at a time; the answer is the same point (the first of equals).
//
// The shape reports its own type (a custom convex type), so Bullet's dispatch reaches the query
// through the virtual call; everything else is the stock hull's.
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>

#include <vector>

namespace engine {

class HullShape final : public btConvexHullShape {
public:
    /// points: count vertices, stride bytes apart (as btConvexHullShape takes them).
    HullShape(const btScalar* points, int count, int stride);

    btVector3 localGetSupportingVertexWithoutMargin(const btVector3& dir) const override;
    const char* getName() const override { return "EngineHull"; }

    /// Index of the first point farthest along dir (unscaled points, scaled direction).
    int FarthestPoint(const btVector3& dir) const;
    /// The farthest point along dir, scaled (the query above, without the virtual call).
    btVector3 Support(const btVector3& dir) const {
        const btVector3& scale = getLocalScaling();
        int i = FarthestPoint(dir * scale);
        return i < 0 ? btVector3(0, 0, 0) : getUnscaledPoints()[i] * scale;
    }

private:
    // Columns of the points, padded to a multiple of four with copies of the last point.
    std::vector<float> m_x, m_y, m_z;
};

}  // namespace engine
