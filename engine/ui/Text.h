#pragma once
// A block of UTF-8 text laid out inside its element.
#include "engine/ui/Graphic.h"
#include "engine/ui/UiDrawList.h"

#include <string>

namespace engine {

/// Text does not take pointer input unless raycastTarget is switched on, so a label never
/// hides the button under it.
class Text : public Graphic {
    ENGINE_COMPONENT(Text)
public:
    Text() { raycastTarget = false; }

    std::string text;          ///< UTF-8; '\n' breaks lines
    float fontSize = 32;       ///< reference units (scaled with the canvas and transform scales)
    TextAnchor alignment = TextAnchor::MiddleCenter;

    void AppendDrawCommands(UiDrawList& list, const RectFrame& frame) const override;

    template <class V>
    void Fields(V& v) {
        v("text", text);
        v("fontSize", fontSize);
        v("color", color);
        v("raycastTarget", raycastTarget);
    }
};

}  // namespace engine
