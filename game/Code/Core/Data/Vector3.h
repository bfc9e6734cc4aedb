#pragma once
// Three floats as authored data (offsets, Euler angles in degrees, scales); stored as
// {"x": .., "y": .., "z": ..}.
#include "engine/core/Math.h"

namespace trayful {

struct Vector3 {
    float x = 0;
    float y = 0;
    float z = 0;

    engine::Vec3 ToVec3() const { return {x, y, z}; }
    bool operator==(const Vector3&) const = default;

    template <class V>
    void Fields(V& v) {
        v("x", x);
        v("y", y);
        v("z", z);
    }
};

}  // namespace trayful
