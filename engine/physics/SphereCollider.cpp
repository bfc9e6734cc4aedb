/*
 * Gives the sphere's world radius, bounds and Bullet shape from the same rule: absolute radius
 * times largest absolute scale component.
 */
#include "engine/physics/SphereCollider.h"

#include "engine/core/GameObject.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

namespace engine {

float SphereCollider::worldRadius() const {
    Vec3 s = glm::abs(transform().lossyScale());
    return std::fabs(radius) * std::max({s.x, s.y, s.z});
}

Bounds SphereCollider::bounds() const {
    Vec3 c = transform().TransformPoint(center);
    float r = worldRadius();
    return Bounds{c, Vec3(r)};
}

ShapePtr SphereCollider::MakeShape(const Vec3& absScale) {
    // The floor keeps a zero radius or scale from producing an empty shape. Radius -2 at scale (1,
    // 3, 2) gives 6.
    float r = std::max(1e-4f, std::fabs(radius) * std::max({absScale.x, absScale.y, absScale.z}));
    return ShapePtr(new btSphereShape(r));
}

}  // namespace engine
