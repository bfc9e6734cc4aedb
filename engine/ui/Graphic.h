#pragma once
// Base of the UI elements that draw something (Image, Text): a colour, a tint and whether the
// pointer stops on it.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/ui/RectTransform.h"

namespace engine {

class UiDrawList;

class Graphic : public Component {
public:
    /// The author's colour (straight alpha). Drawn multiplied by tint().
    Vec4 color{1, 1, 1, 1};
    /// True: the element takes pointer input (stops the pointer and counts as "over UI").
    bool raycastTarget = true;

    /// A multiplier a button's colour states set; white unless something tints the graphic.
    Vec4 tint() const { return m_tint; }
    void SetTint(Vec4 t) { m_tint = t; }
    /// color * tint, what is drawn.
    Vec4 drawColor() const { return color * m_tint; }

    /// The element's rectangle in screen pixels (see RectTransform::WorldRect).
    Rect WorldRect() const { return RectTransform::FrameOf(gameObject()).ScreenRect(); }

    /// Adds this graphic's commands for the element laid out at frame.
    virtual void AppendDrawCommands(UiDrawList& list, const RectFrame& frame) const = 0;

private:
    Vec4 m_tint{1, 1, 1, 1};
};

}  // namespace engine
