#include "engine/physics/MeshCollider.h"

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/physics/HullShape.h"
#include "engine/physics/PhysicsWorld.h"

#include <btBulletDynamicsCommon.h>
#include <LinearMath/btConvexHullComputer.h>

namespace engine {

void MeshCollider::SetConvexPoints(std::vector<Vec3> points) {
    m_points = std::move(points);
    MarkShapeDirty();
}

Bounds MeshCollider::bounds() const {
    Mat4 m = transform().LocalToWorld();
    if (m_points.empty()) return Bounds{Vec3(m * Vec4(center, 1)), Vec3(0)};
    Vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
    for (const Vec3& p : m_points) {
        Vec3 w = Vec3(m * Vec4(p + center, 1));
        lo = glm::min(lo, w);
        hi = glm::max(hi, w);
    }
    return Bounds::FromMinMax(lo, hi);
}

ShapePtr MeshCollider::MakeShape(const Vec3& absScale) {
    if (m_points.size() < 4) {
        Log::Warning("MeshCollider on '" + gameObject().name + "': " + std::to_string(m_points.size()) +
                " points make no convex hull (4 or more needed); it collides with nothing");
        return nullptr;
    }
    std::vector<Vec3> scaled;
    scaled.reserve(m_points.size());
    for (const Vec3& p : m_points) scaled.push_back(p * absScale);

    // Bullet rounds a hull by its margin; shrinking the hull by the same amount keeps the
    // collision surface where the points put it.
    float margin = HullMargin();
    btConvexHullComputer hull;
    btScalar shrunk = hull.compute(&scaled[0].x, int(sizeof(Vec3)), int(scaled.size()), margin, 0.25f);
    if (hull.vertices.size() < 4 || shrunk < 0) {
        shrunk = 0;
        hull.compute(&scaled[0].x, int(sizeof(Vec3)), int(scaled.size()), 0, 0);
    }
    if (hull.vertices.size() < 4) {
        Log::Warning("MeshCollider on '" + gameObject().name + "': the points span no volume; it collides with nothing");
        return nullptr;
    }
    auto* shape = new HullShape(hull.vertices[0].m_floats, hull.vertices.size(), sizeof(btVector3));
    shape->setMargin(shrunk > 0 ? shrunk : 0.001f);
    return ShapePtr(shape);
}

}  // namespace engine
