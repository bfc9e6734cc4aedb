#pragma once
// Makes its object a simulated body of the scene's physics world, shaped by the colliders on the
// same object. Dynamic bodies drive their object's transform after each physics step (moving the
// object's transform yourself teleports the body); kinematic bodies follow their object's
// transform and push dynamic ones without being pushed. The centre of mass is the object's origin.
// A dynamic body under a parent that moves is not carried along (it keeps its world pose).
// Units: metres, seconds, kilograms, radians.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/physics/PhysicsLink.h"

namespace engine {

enum class ForceMode {
    Force,           ///< newtons, applied over the next physics step
    Acceleration,    ///< m/s², applied over the next step whatever the mass
    Impulse,         ///< newton-seconds, applied at once
    VelocityChange,  ///< m/s, applied at once whatever the mass
};

class Rigidbody : public Component {
    ENGINE_COMPONENT(Rigidbody)
public:
    float mass = 1;            ///< kg; values below 1e-4 are treated as 1e-4
    float drag = 0;            ///< linear damping, 1/s: speed shrinks by the factor 1/(1 + drag * dt) per step
    float angularDrag = 0.05f; ///< the same for spin
    bool useGravity = true;
    bool isKinematic = false;  ///< may be switched at run time; takes effect before the next step or query

    template <class V>
    void Fields(V& v) {
        v("mass", mass);
        v("drag", drag);
        v("angularDrag", angularDrag);
        v("useGravity", useGravity);
        v("isKinematic", isKinematic);
    }

    /// m/s. While the body is not simulated (object inactive, component disabled) the value is
    /// kept and applied when it is.
    Vec3 velocity() const;
    void SetVelocity(const Vec3& v);
    /// rad/s around world axes.
    Vec3 angularVelocity() const;
    void SetAngularVelocity(const Vec3& w);
    /// Where the physics world has the centre of mass (the object's origin after a step).
    Vec3 worldCenterOfMass() const;

    /// A force at the centre of mass. Ignored for kinematic or unsimulated bodies; wakes the body.
    void AddForce(const Vec3& force, ForceMode mode = ForceMode::Force);
    void AddTorque(const Vec3& torque, ForceMode mode = ForceMode::Force);
    /// A blast at `position`: the push has magnitude explosionForce * (1 - d / explosionRadius),
    /// d being the distance from `position` to the body's centre of mass (nothing at or beyond
    /// the radius; a radius <= 0 means full force at any distance). It points from `position`
    /// moved down by upwardsModifier to the centre of mass (straight up when they coincide) and is
    /// applied at the centre of mass in the given mode. Kinematic bodies are not moved.
    void AddExplosionForce(float explosionForce, const Vec3& position, float explosionRadius,
            float upwardsModifier = 0, ForceMode mode = ForceMode::Force);

    /// Asleep: settled, not simulated until touched by an awake body, pushed or woken.
    bool IsSleeping() const;
    void WakeUp();
    /// Puts the body to sleep now (velocities zeroed); an awake neighbour wakes it again.
    void Sleep();

    /// True while the body is in its scene's physics world.
    bool isSimulated() const { return m_link.world != nullptr; }

    void OnEnable() override;
    void OnDisable() override;
    ~Rigidbody() override;

    // Used by the physics world.
    BodyLink& link() { return m_link; }
    Vec3 pendingVelocity{0, 0, 0};
    Vec3 pendingAngularVelocity{0, 0, 0};

private:
    BodyLink m_link;
};

}  // namespace engine
