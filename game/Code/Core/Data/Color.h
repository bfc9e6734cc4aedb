#pragma once
// A colour as authored data, components in [0, 1]; stored as {"r": .., "g": .., "b": .., "a": ..}.
#include "engine/core/Math.h"

namespace trayful {

struct Color {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;

    engine::Vec4 ToVec4() const { return {r, g, b, a}; }
    bool operator==(const Color&) const = default;

    template <class V>
    void Fields(V& v) {
        v("r", r);
        v("g", g);
        v("b", b);
        v("a", a);
    }
};

}  // namespace trayful
