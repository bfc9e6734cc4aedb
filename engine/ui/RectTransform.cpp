/*
 * Computes where UI elements lie on screen. FrameOf climbs to the root canvas, or to the screen
 * when there is none, then applies ChildFrame at each level on the way back down. Layout
 * rectangles stay unscaled by transforms; those scales gather in the frame's map, which ScreenRect
 * applies last.
 */
#include "engine/ui/RectTransform.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"

#include <algorithm>

namespace engine {

// A negative scale swaps the corners: x 10 to 30 under scale -1 maps to -10 and -30, giving x -30
// and width 20.
Rect RectFrame::ScreenRect() const {
    Vec2 a = Map({layout.x, layout.y});
    Vec2 b = Map({layout.x + layout.width, layout.y + layout.height});
    Vec2 lo = glm::min(a, b);
    Vec2 hi = glm::max(a, b);
    return {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
}

void RectTransform::SetOffsetMin(Vec2 v) { SetOffsets(v, offsetMax()); }

void RectTransform::SetOffsetMax(Vec2 v) { SetOffsets(offsetMin(), v); }

void RectTransform::SetOffsets(Vec2 min, Vec2 max) {
    sizeDelta = max - min;
    // Inverts offsetMin using the current pivot, so set the pivot first. Offsets 10 and -10 with
    // pivot 0.5 give size delta -20 and position 0.
    anchoredPosition = min + sizeDelta * pivot;
}

void RectTransform::Stretch(Vec2 min, Vec2 max) {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    SetOffsets(min, max);
}

void RectTransform::Place(Vec2 anchor, Vec2 position, Vec2 size) {
    anchorMin = anchorMax = pivot = anchor;
    anchoredPosition = position;
    sizeDelta = size;
}

Rect RectTransform::WorldRect() const { return FrameOf(gameObject()).ScreenRect(); }

Canvas* RectTransform::canvas() const { return gameObject().GetComponentInParent<Canvas>(); }

RectFrame RectTransform::FrameOf(const GameObject& object) {
    // Only a root canvas ends the climb; a nested one is laid out like an ordinary element.
    if (auto* c = object.GetComponent<Canvas>(); c && c->isRootCanvas()) return c->RootFrame();
    if (!object.parent()) {
        // Not under a canvas: the screen is the parent, one unit per pixel.
        RectFrame screen;
        screen.layout = Canvas::ScreenRect();
        return ChildFrame(screen, object);
    }
    return ChildFrame(FrameOf(*object.parent()), object);
}

RectFrame RectTransform::ChildFrame(const RectFrame& parent, const GameObject& child) {
    const float s = parent.canvasScale;
    const Rect& p = parent.layout;
    Vec2 pMin{p.x, p.y};
    Vec2 pSize{p.width, p.height};
    Vec2 mn = pMin, mx = pMin + pSize, pivot{0.5f, 0.5f};
    if (auto* rt = child.GetComponent<RectTransform>()) {
        // In a parent 800 wide at scale 2, a centred element with size delta 100 spans 300 to 500.
        mn = pMin + pSize * rt->anchorMin + rt->offsetMin() * s;
        mx = pMin + pSize * rt->anchorMax + rt->offsetMax() * s;
        pivot = rt->pivot;
    }
    // Applied before the pivot point is computed, so the scaling centre moves with the element.
    Vec2 displacement = Vec2(child.transform.localPosition) * s;
    mn += displacement;
    mx += displacement;

    RectFrame f;
    f.canvasScale = s;
    f.layout = {mn.x, mn.y, mx.x - mn.x, mx.y - mn.y};
    // Scale about the pivot point q, then the parent's map: x -> P(q + ls * (x - q)).
    Vec2 q = mn + (mx - mn) * pivot;
    Vec2 ls{child.transform.localScale.x, child.transform.localScale.y};
    f.mapScale = parent.mapScale * ls;
    // Keeps q fixed: with an identity parent, q = 100 and scale 2, the offset is -100, so 100 maps
    // to 100.
    f.mapOffset = parent.mapScale * (q * (Vec2(1, 1) - ls)) + parent.mapOffset;
    return f;
}

}  // namespace engine
