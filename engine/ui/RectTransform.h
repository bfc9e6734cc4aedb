#pragma once
// The rectangle of a UI element, laid out inside its parent's rectangle by anchors and offsets.
#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class Canvas;
class GameObject;

/// Where one element sits on screen: its layout rectangle before its own transform scale, and
/// the map (per-axis scale, then offset) from layout pixels to screen pixels that the scales of
/// the element and its ancestors make. Pixels have the origin at the bottom-left of the screen.
struct RectFrame {
    Rect layout;
    Vec2 mapScale{1, 1};
    Vec2 mapOffset{0, 0};
    float canvasScale = 1;  ///< screen pixels per reference unit of the element's canvas

    Vec2 Map(Vec2 p) const { return p * mapScale + mapOffset; }
    /// The layout rectangle mapped to the screen (normalised when a scale is negative).
    Rect ScreenRect() const;
    /// Screen pixels per reference unit along y, scales included (text sizes use it).
    float PixelScaleY() const { return canvasScale * (mapScale.y < 0 ? -mapScale.y : mapScale.y); }
};

/// Anchors are fractions of the parent's rectangle (0,0 bottom-left .. 1,1 top-right); the
/// anchored position and size delta are in reference units of the canvas (scaled by
/// Canvas::scaleFactor() on screen). The offsets view (offsetMin/offsetMax: corner distances from
/// the anchors) is derived from the stored anchoredPosition/sizeDelta, so both views always agree.
/// The object's transform joins in: localPosition (x, y) displaces the element by that many
/// reference units and localScale scales it and its children about its pivot, so the transform
/// tweens animate UI too. Rotation is not applied to UI elements.
class RectTransform : public Component {
    ENGINE_COMPONENT(RectTransform)
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 anchoredPosition{0, 0};  ///< the pivot's distance from the anchors' reference point
    Vec2 sizeDelta{100, 100};     ///< size minus the anchors' span
    Vec2 pivot{0.5f, 0.5f};       ///< fraction of the rectangle

    Vec2 offsetMin() const { return anchoredPosition - sizeDelta * pivot; }
    Vec2 offsetMax() const { return anchoredPosition + sizeDelta * (Vec2(1, 1) - pivot); }
    /// Moves the lower-left corner, keeping the upper-right one.
    void SetOffsetMin(Vec2 v);
    /// Moves the upper-right corner, keeping the lower-left one.
    void SetOffsetMax(Vec2 v);
    void SetOffsets(Vec2 min, Vec2 max);
    void SetAnchors(Vec2 min, Vec2 max) { anchorMin = min; anchorMax = max; }
    /// Fills the parent, inset by the given offsets (positive min and negative max shrink it).
    void Stretch(Vec2 min = {0, 0}, Vec2 max = {0, 0});
    /// Anchors to one point of the parent with a fixed size; the pivot follows the anchor.
    void Place(Vec2 anchor, Vec2 position, Vec2 size);

    /// The element's rectangle in screen pixels (origin bottom-left), canvas and transform scales
    /// applied. Outside any canvas the screen is the parent and one unit is one pixel.
    Rect WorldRect() const;
    /// The nearest canvas at or above this element, or nullptr.
    Canvas* canvas() const;

    /// Frame of an object inside a canvas (canvas roots fill the screen), walking up the parents.
    static RectFrame FrameOf(const GameObject& object);
    /// Frame of a child from its parent's frame. Objects without a RectTransform fill the parent.
    static RectFrame ChildFrame(const RectFrame& parent, const GameObject& child);

    template <class V>
    void Fields(V& v) {
        v("anchorMin", anchorMin);
        v("anchorMax", anchorMax);
        v("anchoredPosition", anchoredPosition);
        v("sizeDelta", sizeDelta);
        v("pivot", pivot);
    }
};

}  // namespace engine
