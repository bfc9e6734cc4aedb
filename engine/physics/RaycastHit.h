#pragma once
// What a ray cast found. The pointers are valid until the end of the frame's destroy flush.
#include "engine/core/Math.h"

namespace engine {

class Collider;
class GameObject;
class Rigidbody;

struct RaycastHit {
    Collider* collider = nullptr;
    GameObject* gameObject = nullptr;
    Vec3 point{0, 0, 0};   ///< world position of the hit
    Vec3 normal{0, 0, 0};  ///< unit surface normal at the hit, facing the ray
    float distance = 0;    ///< world units from the ray's origin
    Rigidbody* rigidbody = nullptr;  ///< the collider's body, or nullptr for a static collider
};

}  // namespace engine
