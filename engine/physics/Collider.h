#pragma once
// Base of the collider components. A collider gives its object a shape in the scene's physics
// world: part of the object's Rigidbody when the same object has one, otherwise a static
// collider that follows its object's transform (moving the object moves it). Colliders on child
// objects of a Rigidbody are not part of that body; give each body its colliders on its own object.
// The object's lossy scale (absolute values) is applied to the shape.
//
// A collider takes part in contacts and queries while it is enabled and its object active in the
// hierarchy. bounds() always reports the geometric shape at the object's current transform, so a
// disabled collider (or one on an inactive object) still answers where it would be.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/physics/Bounds.h"
#include "engine/physics/PhysicsLink.h"

#include <memory>

class btCollisionShape;

namespace engine {

class Rigidbody;
class PhysicsWorld;

class Collider : public Component {
public:
    Vec3 center{0, 0, 0};     ///< offset of the shape in the object's local space (scaled)
    float friction = 0.5f;    ///< Coulomb friction; a body uses its first collider's material
    float bounciness = 0.0f;  ///< restitution 0..1

    /// World-space axis-aligned bounds of the shape at the object's current transform, whether or
    /// not the collider is enabled.
    virtual Bounds bounds() const = 0;
    /// The Rigidbody this collider belongs to (on the same object), or nullptr when static.
    Rigidbody* attachedRigidbody() const;
    /// True while the collider is in its scene's physics world (enabled and active).
    bool isSimulated() const { return m_link.world != nullptr; }

    void OnEnable() override;
    void OnDisable() override;
    ~Collider() override;

    // Used by the physics world.
    /// The shape as last built (held by the collider, perhaps shared with others), or nullptr.
    btCollisionShape* shape() const { return m_shape.get(); }
    /// True when the shape (or the material) no longer matches the collider's fields or the given
    /// absolute scale.
    bool ShapeOutdated(const Vec3& absScale) const {
        return m_forceRebuild || absScale != m_builtScale || center != m_builtCenter || friction != m_builtFriction ||
                bounciness != m_builtBounciness || OwnFieldsChanged();
    }
    /// (Re)builds the shape for the given absolute scale.
    void BuildShape(const Vec3& absScale);
    /// Offset of the shape from the object's origin in the body's frame (center times scale).
    Vec3 ShapeOffset() const { return m_builtCenter * m_builtScale; }
    ColliderLink& link() { return m_link; }

protected:
    Collider() = default;
    Collider(const Collider&) = default;
    /// A new shape for the collider's current fields at this absolute scale.
    virtual ShapePtr MakeShape(const Vec3& absScale) = 0;
    /// True when the type's own fields differ from those the shape was made from.
    virtual bool OwnFieldsChanged() const = 0;
    /// Remembers the type's own fields as built.
    virtual void RememberFields() = 0;
    /// Lets the world rebuild this collider's shape before the next step or query.
    void MarkShapeDirty();
    /// The collision skin convex hulls get in this collider's world.
    float HullMargin() const;
    /// Whether convex hulls in this collider's world are the engine's HullShape (else Bullet's).
    bool OwnHulls() const;

private:
    ColliderLink m_link;
    ShapeHolder m_shape;
    Vec3 m_builtCenter{0, 0, 0};
    Vec3 m_builtScale{0, 0, 0};
    float m_builtFriction = -1;
    float m_builtBounciness = -1;
    bool m_forceRebuild = true;
};

}  // namespace engine
