#pragma once
// Lays the active children of its element out in a row, left to right in sibling order, each
// keeping its own size: a row of objective widgets or buttons that grows as children appear.
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class HorizontalLayout : public Component {
    ENGINE_COMPONENT(HorizontalLayout)
public:
    float spacing = 20;      ///< reference units between two children
    float paddingLeft = 0;   ///< reference units before the first child
    bool centered = false;   ///< centre the row in the element instead of starting at the left

    /// Places the children now (also done every frame before drawing).
    void Arrange();
    void LateUpdate() override { Arrange(); }

    template <class V>
    void Fields(V& v) {
        v("spacing", spacing);
        v("paddingLeft", paddingLeft);
        v("centered", centered);
    }
};

}  // namespace engine
