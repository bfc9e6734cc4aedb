#pragma once
// The frame's 2D draw list: what the UI layer hands the renderer each frame.
#include "engine/core/Math.h"
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Texture;  // engine/render/Texture.h

/// Where text sits inside its rectangle.
enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

/// One quad or one block of text, in screen pixels with the origin at the bottom-left.
struct UiDrawCommand {
    enum class Kind { Rect, Text } kind = Kind::Rect;
    Rect rect;                          // screen pixels, origin bottom-left
    Vec4 color{1, 1, 1, 1};             // multiplied with the texture (straight alpha)
    std::shared_ptr<Texture> texture;   // null: a plain coloured rectangle
    std::string text;                   // UTF-8, Kind::Text only; '\n' breaks lines
    float fontSize = 32;                // pixels
    TextAnchor alignment = TextAnchor::MiddleCenter;
    float rotationDegrees = 0;          // counter-clockwise about pivot
    Vec2 pivot{0, 0};                   // pixels
};

/// An ordered list of draw commands; later commands draw over earlier ones.
class UiDrawList {
public:
    void Clear() { commands_.clear(); }
    void Add(UiDrawCommand c) { commands_.push_back(std::move(c)); }
    const std::vector<UiDrawCommand>& commands() const { return commands_; }

private:
    std::vector<UiDrawCommand> commands_;
};

/// Engine service holding the frame's list: the UI system fills it in an after-frame hook
/// (canvases in sort order, then immediate-mode Gui draws); the renderer draws it over the 3D
/// scene in its render hook, in order.
class UiFrame {
public:
    UiDrawList& list() { return list_; }

private:
    UiDrawList list_;
};

}  // namespace engine
