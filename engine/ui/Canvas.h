#pragma once
// The root of a screen-space UI tree: fills the screen and scales its elements from a reference
// resolution.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/ui/RectTransform.h"

#include <functional>
#include <vector>

namespace engine {

class Engine;

enum class CanvasScaleMode {
    ConstantPixelSize,    ///< one reference unit is one screen pixel
    ScaleWithScreenSize,  ///< units scale with the screen against referenceResolution
};

/// A canvas with no canvas above it draws its subtree over the 3D scene: parents before
/// children, earlier siblings before later ones, canvases of lower sortingOrder first (ties keep
/// scene order). A canvas under another canvas is laid out and drawn as an ordinary element of
/// the outer one.
///
/// Scale rule (ScaleWithScreenSize): the width ratio and the height ratio of the screen to the
/// reference resolution are blended in log space by matchWidthOrHeight (0: match width, 1: match
/// height, 0.5: the geometric mean), so a portrait phone at half the reference size gets 0.5 and a
/// landscape screen of the reference's transposed size gets 1.
class Canvas : public Component {
    ENGINE_COMPONENT(Canvas)
public:
    int sortingOrder = 0;
    CanvasScaleMode scaleMode = CanvasScaleMode::ScaleWithScreenSize;
    Vec2 referenceResolution{1080, 1920};
    float matchWidthOrHeight = 0.5f;
    /// Multiplies the computed scale (1 for most canvases).
    float scaleMultiplier = 1;

    /// Screen pixels per reference unit for the current screen size.
    float scaleFactor() const;
    /// The scale rule on its own: pixels per unit for a screen of the given size.
    static float ScaleFor(Vec2 screenSize, Vec2 referenceResolution, float matchWidthOrHeight);
    /// The whole screen in pixels: (0, 0, Screen::width(), Screen::height()).
    static Rect ScreenRect();

    /// True when no canvas sits above this one.
    bool isRootCanvas() const;
    /// This canvas's frame: the screen, unscaled, with this canvas's scale factor.
    RectFrame RootFrame() const;
    /// Visits every active object of the subtree in drawing order with its frame; an inactive
    /// object is skipped together with its children. fn must not change the hierarchy.
    void Walk(const std::function<void(GameObject&, const RectFrame&)>& fn) const;

    /// Active, enabled root canvases of the loaded scenes in drawing order (first drawn first).
    static std::vector<Canvas*> RootCanvasesInDrawOrder(const Engine& engine);
    /// The same into `out` (replacing its contents), so a caller that asks every frame can keep
    /// one vector and allocate nothing.
    static void RootCanvasesInDrawOrder(const Engine& engine, std::vector<Canvas*>& out);

    template <class V>
    void Fields(V& v) {
        v("sortingOrder", sortingOrder);
        v("referenceResolution", referenceResolution);
        v("matchWidthOrHeight", matchWidthOrHeight);
        v("scaleMultiplier", scaleMultiplier);
    }
};

}  // namespace engine
