/*
 * Emits one text command for the element's screen rectangle, or none when the text is empty or its
 * colour fully transparent.
 */
#include "engine/ui/Text.h"

namespace engine {

void Text::AppendDrawCommands(UiDrawList& list, const RectFrame& frame) const {
    UiDrawCommand c;
    c.kind = UiDrawCommand::Kind::Text;
    c.rect = frame.ScreenRect();
    c.color = drawColor();
    if (text.empty() || c.color.w <= 0) return;
    c.text = text;
    // Size 32 at canvas scale 1.5 and y scale 2 gives 96 pixels.
    c.fontSize = fontSize * frame.PixelScaleY();
    c.alignment = alignment;
    c.pivot = {c.rect.x + c.rect.width * 0.5f, c.rect.y + c.rect.height * 0.5f};
    list.Add(std::move(c));
}

}  // namespace engine
