/*
 * Positions active children in two passes: the first sums widths and gaps so that a centred row
 * knows its left edge, the second assigns anchors, pivots and positions.
 */
#include "engine/ui/HorizontalLayout.h"

#include "engine/core/GameObject.h"
#include "engine/ui/RectTransform.h"

namespace engine {

void HorizontalLayout::Arrange() {
    GameObject& row = gameObject();
    float total = 0;
    int n = 0;
    for (size_t i = 0; i < row.childCount(); ++i) {
        GameObject* c = row.GetChild(i);
        auto* rt = c->GetComponent<RectTransform>();
        if (!c->activeSelf() || !rt) continue;
        total += rt->sizeDelta.x;
        ++n;
    }
    if (n > 1) total += spacing * static_cast<float>(n - 1);
    // Centred widths 100 and 60 with spacing 20 total 180, so the children start at -90 and 30.
    float x = centered ? -total / 2 : paddingLeft;
    for (size_t i = 0; i < row.childCount(); ++i) {
        GameObject* c = row.GetChild(i);
        auto* rt = c->GetComponent<RectTransform>();
        // Must skip the same children as the first pass, or the total would not match.
        if (!c->activeSelf() || !rt) continue;
        // Each child hangs from the row's middle-left (or middle) by its left edge.
        rt->anchorMin = rt->anchorMax = {centered ? 0.5f : 0.f, 0.5f};
        rt->pivot = {0, 0.5f};
        rt->anchoredPosition = {x, 0};
        x += rt->sizeDelta.x + spacing;
    }
}

}  // namespace engine
