#pragma once
// A half line in world space: the shape of pick rays and ray casts.
#include "engine/core/Math.h"

namespace engine {

struct Ray {
    Vec3 origin{0, 0, 0};
    Vec3 direction{0, 0, 1};  ///< unit length when made by the camera or MakeRay
    /// The point `distance` units along the ray (world units when direction is unit length).
    Vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

/// A ray with its direction normalised; a zero direction gives +Z.
inline Ray MakeRay(const Vec3& origin, const Vec3& direction) {
    float len = glm::length(direction);
    return Ray{origin, len > 1e-12f ? direction / len : Vec3(0, 0, 1)};
}

}  // namespace engine
