/*
 * Derives world position, rotation and scale from local values by recursing up the parent chain on
 * each call. Nothing is cached, so the cost grows with depth and a changed parent shows at once.
 */
#include "engine/core/Transform.h"

#include "engine/core/GameObject.h"

namespace engine {

Transform* Transform::parent() const {
    GameObject* p = m_owner->parent();
    return p ? &p->transform : nullptr;
}

Mat4 Transform::LocalMatrix() const {
    // Points are scaled, then rotated, then moved: with scale 2, no rotation and position (1,0,0),
    // point (1,0,0) lands at (3,0,0).
    Mat4 m = glm::translate(Mat4(1.f), localPosition) * glm::mat4_cast(localRotation);
    return glm::scale(m, localScale);
}

Mat4 Transform::LocalToWorld() const {
    Transform* p = parent();
    return p ? p->LocalToWorld() * LocalMatrix() : LocalMatrix();
}

Vec3 Transform::position() const {
    Transform* p = parent();
    return p ? Vec3(p->LocalToWorld() * Vec4(localPosition, 1)) : localPosition;
}

void Transform::SetPosition(const Vec3& world) {
    Transform* p = parent();
    localPosition = p ? Vec3(glm::inverse(p->LocalToWorld()) * Vec4(world, 1)) : world;
}

Quat Transform::rotation() const {
    Transform* p = parent();
    return p ? p->rotation() * localRotation : localRotation;
}

void Transform::SetRotation(const Quat& world) {
    Transform* p = parent();
    // Normalizing keeps rounding errors from building up over repeated sets.
    localRotation = p ? glm::normalize(glm::inverse(p->rotation()) * world) : world;
}

Vec3 Transform::lossyScale() const {
    Transform* p = parent();
    return p ? p->lossyScale() * localScale : localScale;
}

}  // namespace engine
