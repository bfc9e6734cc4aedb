/*
 * Ties a collider's life to the physics world: enabling attaches it, disabling or destroying
 * detaches it, and m_link.world tells whether it is attached. BuildShape makes the shape and
 * records the values it was built from, so later changes can be noticed.
 */
#include "engine/physics/Collider.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"

#include <btBulletDynamicsCommon.h>

namespace engine {

// A body that is present but not simulated counts as none.
Rigidbody* Collider::attachedRigidbody() const {
    Rigidbody* rb = gameObject().GetComponent<Rigidbody>();
    return rb && rb->isSimulated() ? rb : nullptr;
}

void Collider::OnEnable() {
    if (!m_link.world) gameObject().scene().System<PhysicsWorld>().Attach(*this);
}

void Collider::OnDisable() {
    if (m_link.world) m_link.world->Detach(*this);
}

Collider::~Collider() {
    // The world must let go of the shape before it is freed.
    if (m_link.world) m_link.world->Detach(*this);
}

void Collider::BuildShape(const Vec3& absScale) {
    m_shape.ptr = MakeShape(absScale);
    m_builtScale = absScale;
    m_builtCenter = center;
    m_builtFriction = friction;
    m_builtBounciness = bounciness;
    RememberFields();
    m_forceRebuild = false;
}

// Without a world, falls back to the value in a default-built PhysicsSettings.
float Collider::HullMargin() const { return m_link.world ? m_link.world->settings().hullMargin : PhysicsSettings{}.hullMargin; }
bool Collider::OwnHulls() const { return m_link.world ? m_link.world->settings().parts.hulls : PhysicsParts{}.hulls; }

// The flag stays set until BuildShape clears it, so a request made while unattached is kept.
void Collider::MarkShapeDirty() {
    m_forceRebuild = true;
    if (m_link.world) m_link.world->MarkDirty(*m_link.entry);
}

}  // namespace engine
