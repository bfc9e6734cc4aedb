#pragma once
// Immediate-mode drawing over the canvases: call from OnGUI (or anywhere during the frame); the
// draws are added to this frame's draw list after the canvases, in call order.
#include "engine/core/Math.h"
#include "engine/ui/UiDrawList.h"

#include <memory>
#include <string>

namespace engine {

class Texture;

/// Coordinates are screen pixels with the origin at the bottom-left (like the rest of the UI).
/// Each call stands alone: a rotation applies to that one draw and nothing carries over to the
/// next. With no UI system installed the draws are dropped (logged once).
class Gui {
public:
    /// A textured (or, with a null texture, plain) quad rotated counter-clockwise by
    /// rotationDegrees about pivot (pixels), multiplied by colour.
    static void DrawTexture(const Rect& rect, std::shared_ptr<Texture> texture, float rotationDegrees, Vec2 pivot,
                            Vec4 colour = {1, 1, 1, 1});
    static void DrawTexture(const Rect& rect, std::shared_ptr<Texture> texture, Vec4 colour = {1, 1, 1, 1});
    static void DrawRect(const Rect& rect, Vec4 colour);
    /// Text inside rect; fontSize in pixels.
    static void Label(const Rect& rect, std::string text, float fontSize = 32, Vec4 colour = {1, 1, 1, 1},
                      TextAnchor alignment = TextAnchor::MiddleCenter);
};

}  // namespace engine
