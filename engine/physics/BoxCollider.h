#pragma once
// A box collider: `size` in the object's local units around `center`.
#include "engine/physics/Collider.h"

namespace engine {

class BoxCollider : public Collider {
    ENGINE_COMPONENT(BoxCollider)
public:
    Vec3 size{1, 1, 1};

    template <class V>
    void Fields(V& v) {
        v("center", center);
        v("size", size);
        v("friction", friction);
        v("bounciness", bounciness);
    }

    Bounds bounds() const override;

protected:
    ShapePtr MakeShape(const Vec3& absScale) override;
    bool OwnFieldsChanged() const override { return size != m_builtSize; }
    void RememberFields() override { m_builtSize = size; }

private:
    Vec3 m_builtSize{0, 0, 0};
};

}  // namespace engine
