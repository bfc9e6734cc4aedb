/*
 * Carries out the body's velocity, force and sleep calls on the Bullet body that the physics world
 * keeps for it. Calls reach that body through Live, which follows the link and brings a waiting
 * body up to date first, so even a getter can trigger a build. Three cases then follow: without a
 * world, velocities go to the pending fields; a static or kinematic body reads as still and
 * ignores changes; a dynamic one is read or changed directly.
 */
#include "engine/physics/Rigidbody.h"

#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/physics/PhysicsWorld.h"

#include <btBulletDynamicsCommon.h>

namespace engine {

namespace {
btVector3 ToBt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
Vec3 FromBt(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }

// The Bullet body of a simulated Rigidbody, built now if it waits for a rebuild.
btRigidBody* Live(BodyLink& link) {
    if (!link.world) return nullptr;
    link.world->EnsureBuilt(*link.entry);
    return link.world->BodyOf(*link.entry);
}
bool IsDynamic(const btRigidBody* b) { return b && !b->isStaticOrKinematicObject(); }
}  // namespace

void Rigidbody::OnEnable() {
    // A linked body is already attached, so a repeated enable must not attach it again.
    if (!m_link.world) gameObject().scene().System<PhysicsWorld>().Attach(*this);
}

void Rigidbody::OnDisable() {
    if (m_link.world) m_link.world->Detach(*this);
}

Rigidbody::~Rigidbody() {
    // Covers destruction while the body is still linked, so the world is told before this object
    // goes away.
    if (m_link.world) m_link.world->Detach(*this);
}

Vec3 Rigidbody::velocity() const {
    btRigidBody* b = Live(const_cast<BodyLink&>(m_link));
    // With no body the pending value is returned, so a velocity set while inactive reads back
    // unchanged.
    return IsDynamic(b) ? FromBt(b->getLinearVelocity()) : (b ? Vec3(0) : pendingVelocity);
}

void Rigidbody::SetVelocity(const Vec3& v) {
    btRigidBody* b = Live(m_link);
    if (!b) {
        pendingVelocity = v;
        return;
    }
    if (!IsDynamic(b)) return;
    b->setLinearVelocity(ToBt(v));
    // Bullet does not wake a sleeping body when its velocity is set, so without this the new
    // velocity would have no effect.
    b->activate(true);
}

Vec3 Rigidbody::angularVelocity() const {
    btRigidBody* b = Live(const_cast<BodyLink&>(m_link));
    return IsDynamic(b) ? FromBt(b->getAngularVelocity()) : (b ? Vec3(0) : pendingAngularVelocity);
}

void Rigidbody::SetAngularVelocity(const Vec3& w) {
    btRigidBody* b = Live(m_link);
    if (!b) {
        pendingAngularVelocity = w;
        return;
    }
    if (!IsDynamic(b)) return;
    b->setAngularVelocity(ToBt(w));
    b->activate(true);
}

Vec3 Rigidbody::worldCenterOfMass() const {
    btRigidBody* b = Live(const_cast<BodyLink&>(m_link));
    return b ? FromBt(b->getCenterOfMassPosition()) : transform().position();
}

void Rigidbody::AddForce(const Vec3& f, ForceMode mode) {
    // Tested before Live, so the flag counts at once and no rebuild is triggered for a push that
    // would be ignored.
    if (isKinematic) return;
    btRigidBody* b = Live(m_link);
    if (!IsDynamic(b)) return;
    switch (mode) {
        case ForceMode::Force: b->applyCentralForce(ToBt(f)); break;
        // Bullet stores the inverse mass, so dividing by it multiplies by the mass: 3 m/s² on 2 kg
        // gives 3 / 0.5 = 6 N.
        case ForceMode::Acceleration: b->applyCentralForce(ToBt(f) / b->getInvMass()); break;
        case ForceMode::Impulse: b->applyCentralImpulse(ToBt(f)); break;
        case ForceMode::VelocityChange: b->setLinearVelocity(b->getLinearVelocity() + ToBt(f)); break;
    }
    b->activate(true);
}

void Rigidbody::AddTorque(const Vec3& t, ForceMode mode) {
    if (isKinematic) return;
    btRigidBody* b = Live(m_link);
    if (!IsDynamic(b)) return;
    btVector3 bt = ToBt(t);
    switch (mode) {
        case ForceMode::Force: b->applyTorque(bt); break;
        // Torque is inertia times angular acceleration; Bullet keeps the inverse world tensor, so
        // it is inverted back.
        case ForceMode::Acceleration: b->applyTorque(b->getInvInertiaTensorWorld().inverse() * bt); break;
        case ForceMode::Impulse: b->applyTorqueImpulse(bt); break;
        case ForceMode::VelocityChange: b->setAngularVelocity(b->getAngularVelocity() + bt); break;
    }
    b->activate(true);
}

void Rigidbody::AddExplosionForce(float explosionForce, const Vec3& position, float explosionRadius, float upwardsModifier,
        ForceMode mode) {
    if (isKinematic) return;
    btRigidBody* b = Live(m_link);
    if (!IsDynamic(b)) return;
    Vec3 com = FromBt(b->getCenterOfMassPosition());
    float falloff = 1;
    if (explosionRadius > 0) {
        float d = glm::length(com - position);
        if (d >= explosionRadius) return;
        falloff = 1 - d / explosionRadius;
    }
    // Lowering the source tilts only the direction; the falloff above used the real position. With
    // a blast at the origin, upwardsModifier 4, radius 6 and the body at (3, 0, 0), falloff is 0.5
    // and the direction (0.6, 0.8, 0).
    Vec3 from = position - Vec3(0, upwardsModifier, 0);
    Vec3 dir = com - from;
    float len = glm::length(dir);
    // A length near zero has no usable direction and would blow up the division.
    dir = len > 1e-6f ? dir / len : Vec3(0, 1, 0);
    AddForce(dir * (explosionForce * falloff), mode);
}

bool Rigidbody::IsSleeping() const {
    btRigidBody* b = Live(const_cast<BodyLink&>(m_link));
    return IsDynamic(b) && b->getActivationState() == ISLAND_SLEEPING;
}

void Rigidbody::WakeUp() {
    btRigidBody* b = Live(m_link);
    if (IsDynamic(b)) b->activate(true);
}

void Rigidbody::Sleep() {
    btRigidBody* b = Live(m_link);
    if (!IsDynamic(b)) return;
    b->setLinearVelocity(btVector3(0, 0, 0));
    b->setAngularVelocity(btVector3(0, 0, 0));
    b->setActivationState(ISLAND_SLEEPING);
}

}  // namespace engine
