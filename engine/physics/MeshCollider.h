#pragma once
// A convex collider: the convex hull of the points given, in the object's local space, offset by
// `center`. The caller passes the vertices (render meshes are not read here). With fewer than 4
// points, or points that span no volume, the collider has no shape: it takes part in nothing and
// logs one warning when first built.
#include "engine/physics/Collider.h"

#include <vector>

namespace engine {

class MeshCollider : public Collider {
    ENGINE_COMPONENT(MeshCollider)
public:
    /// Replaces the hull's points (local units); the shape is rebuilt before the next step or query.
    void SetConvexPoints(std::vector<Vec3> points);
    const std::vector<Vec3>& convexPoints() const { return m_points; }
    /// Computes ahead of time the hull that a collider with these points builds on an object of
    /// this absolute world scale in a world of this hull margin (the default settings' margin
    /// when none is given), so that the first such collider finds it made: a hull takes a few
    /// hundred microseconds. False when the points make no hull. Thread-safe. (The engine's own
    /// hulls, which worlds use unless their parts say otherwise.)
    static bool PrepareHull(const std::vector<Vec3>& points, const Vec3& absScale, float margin);
    static bool PrepareHull(const std::vector<Vec3>& points, const Vec3& absScale);

    template <class V>
    void Fields(V& v) {
        v("center", center);
        v("friction", friction);
        v("bounciness", bounciness);
    }

    Bounds bounds() const override;

protected:
    ShapePtr MakeShape(const Vec3& absScale) override;
    bool OwnFieldsChanged() const override { return false; }
    void RememberFields() override {}

private:
    std::vector<Vec3> m_points;
};

}  // namespace engine
