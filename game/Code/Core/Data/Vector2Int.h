#pragma once
// Two 32-bit integers as authored data (count ranges); stored as {"x": .., "y": ..}.
#include <cstdint>

namespace trayful {

struct Vector2Int {
    int32_t x = 0;
    int32_t y = 0;

    bool operator==(const Vector2Int&) const = default;

    template <class V>
    void Fields(V& v) {
        v("x", x);
        v("y", y);
    }
};

}  // namespace trayful
