/*
 * Emits one rectangle command covering the element's screen rectangle, in its tinted colour and
 * with its optional texture.
 */
#include "engine/ui/Image.h"

#include "engine/ui/UiDrawList.h"

namespace engine {

void Image::AppendDrawCommands(UiDrawList& list, const RectFrame& frame) const {
    UiDrawCommand c;
    c.kind = UiDrawCommand::Kind::Rect;
    c.rect = frame.ScreenRect();
    c.color = drawColor();
    if (c.color.w <= 0) return;  // invisible blockers take input but draw nothing
    c.texture = texture;
    // The centre is in screen pixels, scales already applied.
    c.pivot = {c.rect.x + c.rect.width * 0.5f, c.rect.y + c.rect.height * 0.5f};
    list.Add(std::move(c));
}

}  // namespace engine
