#include "engine/physics/BoxCollider.h"

#include "engine/core/GameObject.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

namespace engine {

Bounds BoxCollider::bounds() const {
    Mat4 m = transform().LocalToWorld();
    Vec3 c = Vec3(m * Vec4(center, 1));
    Vec3 half = size * 0.5f;
    // Extents of a transformed box: each world axis gathers |row| · half.
    Vec3 e;
    for (int r = 0; r < 3; ++r)
        e[r] = std::fabs(m[0][r]) * std::fabs(half.x) + std::fabs(m[1][r]) * std::fabs(half.y) + std::fabs(m[2][r]) * std::fabs(half.z);
    return Bounds{c, e};
}

ShapePtr BoxCollider::MakeShape(const Vec3& absScale) {
    Vec3 half = glm::max(glm::abs(size) * absScale * 0.5f, Vec3(1e-4f));
    auto* box = new btBoxShape(btVector3(half.x, half.y, half.z));
    // Bullet keeps a box's margin inside it; a small box needs a small margin to keep its shape.
    float minHalf = std::min({half.x, half.y, half.z});
    box->setMargin(std::min(0.04f, 0.2f * minHalf));
    return ShapePtr(box);
}

}  // namespace engine
