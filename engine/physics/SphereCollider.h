#pragma once
// A sphere collider of `radius` local units around `center`; a non-uniform scale uses its
// largest absolute component.
#include "engine/physics/Collider.h"

namespace engine {

class SphereCollider : public Collider {
    ENGINE_COMPONENT(SphereCollider)
public:
    float radius = 0.5f;

    template <class V>
    void Fields(V& v) {
        v("center", center);
        v("radius", radius);
        v("friction", friction);
        v("bounciness", bounciness);
    }

    Bounds bounds() const override;
    /// The radius in world units at the object's current scale.
    float worldRadius() const;

protected:
    ShapePtr MakeShape(const Vec3& absScale) override;
    bool OwnFieldsChanged() const override { return radius != m_builtRadius; }
    void RememberFields() override { m_builtRadius = radius; }

private:
    float m_builtRadius = -1;
};

}  // namespace engine
