#pragma once
// Two floats as authored data; stored as {"x": .., "y": ..}.
#include "engine/core/Math.h"

namespace trayful {

struct Vector2 {
    float x = 0;
    float y = 0;

    engine::Vec2 ToVec2() const { return {x, y}; }
    bool operator==(const Vector2&) const = default;

    template <class V>
    void Fields(V& v) {
        v("x", x);
        v("y", y);
    }
};

}  // namespace trayful
