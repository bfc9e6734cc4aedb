/*
 * Turns immediate-mode calls into UiDrawCommand values, one per call, which Submit moves into the
 * installed UI system's immediate list. The texture and plain-rectangle calls end in the full
 * DrawTexture, while Label fills in a text command itself.
 */
#include "engine/ui/Gui.h"

#include "engine/log/Log.h"
#include "engine/ui/UiSystem.h"

namespace engine {

namespace {

void Submit(UiDrawCommand c) {
    if (UiSystem* ui = UiSystem::Find()) {
        ui->AddImmediate(std::move(c));
        return;
    }
    // Function-local static, so the warning appears once per process, not once per frame.
    static bool warned = false;
    if (!warned) {
        warned = true;
        Log::Warning("Gui: no UI system is installed (UiSystem::Install); immediate-mode draws are dropped");
    }
}

}  // namespace

void Gui::DrawTexture(const Rect& rect, std::shared_ptr<Texture> texture, float rotationDegrees, Vec2 pivot, Vec4 colour) {
    UiDrawCommand c;
    c.kind = UiDrawCommand::Kind::Rect;
    c.rect = rect;
    c.texture = std::move(texture);
    c.rotationDegrees = rotationDegrees;
    c.pivot = pivot;
    c.color = colour;
    Submit(std::move(c));
}

void Gui::DrawTexture(const Rect& rect, std::shared_ptr<Texture> texture, Vec4 colour) {
    // The default pivot is the rectangle's centre: {10, 20, 100, 40} gives {60, 40}.
    DrawTexture(rect, std::move(texture), 0, {rect.x + rect.width * 0.5f, rect.y + rect.height * 0.5f}, colour);
}

// The null texture makes the quad plain.
void Gui::DrawRect(const Rect& rect, Vec4 colour) { DrawTexture(rect, nullptr, colour); }

void Gui::Label(const Rect& rect, std::string text, float fontSize, Vec4 colour, TextAnchor alignment) {
    UiDrawCommand c;
    c.kind = UiDrawCommand::Kind::Text;
    c.rect = rect;
    c.text = std::move(text);
    c.fontSize = fontSize;
    c.color = colour;
    c.alignment = alignment;
    c.pivot = {rect.x + rect.width * 0.5f, rect.y + rect.height * 0.5f};
    Submit(std::move(c));
}

}  // namespace engine
