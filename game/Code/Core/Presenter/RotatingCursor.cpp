/*
 * Draws a pointer picture that turns to face the way it moves. Start stores the first pointer
 * position. Each OnGUI call measures the movement since the stored one, eases the angle toward
 * that direction, stores the new position and draws. Positions and angles are kept top-down and
 * converted to Gui's bottom-up frame only for drawing. Create sets up a cursor with two generated
 * arrows whose tip is the hot spot.
 */
#include "Core/Presenter/RotatingCursor.h"

#include "engine/camera/Screen.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/render/Texture.h"
#include "engine/ui/Gui.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace trayful {

namespace {

constexpr int kArrowSize = 64;
// The arrow's tip in texture pixels from the top-left. The shape is built around it and Create
// uses it as the hot spot, so the two stay aligned.
constexpr float kTipX = 32, kTipY = 3;

// Wraps t into 0..length, negative values included: Repeat(-90, 360) floors -0.25 to -1 and gives
// 270.
float Repeat(float t, float length) { return std::clamp(t - std::floor(t / length) * length, 0.f, length); }

/// Signed distance (negative inside) to a convex polygon given counter-clockwise in y-down pixels.
float ConvexDistance(engine::Vec2 p, const std::vector<engine::Vec2>& poly) {
    float d = -1e9f;
    for (size_t i = 0; i < poly.size(); ++i) {
        engine::Vec2 a = poly[i], b = poly[(i + 1) % poly.size()];
        engine::Vec2 e = glm::normalize(b - a);
        // Points out of the polygon only for the stated winding. The shaft's left edge runs down,
        // (0, 1), which gives (-1, 0), to the left. Reversed corners would swap inside and
        // outside.
        engine::Vec2 outward{-e.y, e.x};
        // A point is inside only when it lies behind every edge, hence the maximum. Beyond a
        // corner this is less than the true distance, which keeps the outline's corners sharp.
        d = std::max(d, glm::dot(p - a, outward));
    }
    return d;
}

}  // namespace

// The shortest signed turn from a to b, above -180 and up to 180 degrees. From 350 to 10 the wrap
// gives 20; from 10 to 350 it gives 340, which becomes -20.
float RotatingCursor::DeltaAngle(float a, float b) {
    float d = Repeat(b - a, 360.f);
    return d > 180.f ? d - 360.f : d;
}

float RotatingCursor::LerpAngle(float a, float b, float t) { return a + DeltaAngle(a, b) * std::clamp(t, 0.f, 1.f); }

float RotatingCursor::MoveTowardsAngle(float current, float target, float maxDelta) {
    float d = DeltaAngle(current, target);
    // Within one step of the target it lands there exactly, so the angle cannot swing back and
    // forth around it.
    if (-maxDelta < d && d < maxDelta) return target;
    return current + (d > 0 ? maxDelta : -maxDelta);
}

void RotatingCursor::Start() {
    // Kept in the same top-left frame as pos, so the first draw sees no movement that did not happen.
    engine::Vec3 m = engine::Input::mousePosition();
    prev_position = {m.x, static_cast<float>(engine::Screen::height()) - m.y};
}

void RotatingCursor::OnGUI() {
    const std::shared_ptr<engine::Texture>& picture =
        engine::Input::GetMouseButton(0) ? selectedCursorTexture : normalCursorTexture;
    const float screenHeight = static_cast<float>(engine::Screen::height());
    engine::Vec3 m = engine::Input::mousePosition();
    pos = {m.x, screenHeight - m.y};
    engine::Vec2 d = pos - prev_position;
    // Without movement atan2 would answer 0 and pull a resting cursor toward the right, so the
    // angle is left alone.
    if (glm::dot(d, d) >= 1e-10f && canRotate) {
        float towards = std::atan2(d.y, d.x) * 57.29578f;
        // A smoothness of 0 aims straight at the new direction and 1 does not turn at all. The
        // next line then caps the turn at kMaxStep per call.
        float turned = LerpAngle(angle, towards, 1.f - smoothness);
        angle = MoveTowardsAngle(angle, turned, kMaxStep);
    }
    // Stored even while turning is off, so switching it on later does not count old movement.
    prev_position = pos;
    engine::Vec2 size = normalCursorTexture ? normalCursorTexture->size() : engine::Vec2(0, 0);
    rect = {pos.x - pixelsHotSpot.x, pos.y - pixelsHotSpot.y, scale * size.x, scale * size.y};
    // Comes after the updates above, so pos and rect stay current even with no picture to draw.
    if (!picture) return;

    // Gui draws with the origin at the bottom-left and turns counter-clockwise; the cursor works
    // top-down, where a positive turn is clockwise on screen.
    engine::Rect onScreen{rect.x, screenHeight - rect.y - rect.height, rect.width, rect.height};
    // The arrow points up while angle 0 means moving right, hence the 90. With textureAngle 0, a
    // move to the right turns it 90 degrees clockwise. The pivot is the pointer itself, so the hot
    // spot stays under it.
    if (canRotate)
        engine::Gui::DrawTexture(onScreen, picture, -(textureAngle + 90.f + angle), {pos.x, screenHeight - pos.y});
    else
        engine::Gui::DrawTexture(onScreen, picture);
}

std::shared_ptr<engine::Texture> RotatingCursor::MakeArrowTexture(bool pressed) {
    using engine::Vec2;
    // Counter-clockwise in y-down pixels: the head and the shaft of an arrow pointing up.
    const std::vector<Vec2> head{{kTipX, kTipY}, {kTipX - 24, 31}, {kTipX + 24, 31}};
    const std::vector<Vec2> shaft{{kTipX - 8, 28}, {kTipX - 8, 60}, {kTipX + 8, 60}, {kTipX + 8, 28}};
    const engine::Vec3 fill = pressed ? engine::Vec3(1.0f, 0.78f, 0.25f) : engine::Vec3(1, 1, 1);
    const engine::Vec3 outline{0.1f, 0.1f, 0.16f};
    const float border = 3;
    std::vector<uint8_t> pixels(kArrowSize * kArrowSize * 4);
    for (int y = 0; y < kArrowSize; ++y) {
        for (int x = 0; x < kArrowSize; ++x) {
            Vec2 p{x + 0.5f, y + 0.5f};
            float sd = std::min(ConvexDistance(p, head), ConvexDistance(p, shaft));
            float inner = std::clamp(0.5f - sd, 0.f, 1.f);
            // The same shape grown by the border. Two pixels outside the arrow, inner is 0 and
            // outer is 1, which gives a solid outline pixel.
            float outer = std::clamp(0.5f - (sd - border), 0.f, 1.f);
            engine::Vec3 c = glm::mix(outline, fill, inner);
            uint8_t* px = &pixels[(y * kArrowSize + x) * 4];
            px[0] = static_cast<uint8_t>(std::lround(c.x * 255));
            px[1] = static_cast<uint8_t>(std::lround(c.y * 255));
            px[2] = static_cast<uint8_t>(std::lround(c.z * 255));
            px[3] = static_cast<uint8_t>(std::lround(outer * 255));
        }
    }
    auto texture = engine::Texture::FromPixels(kArrowSize, kArrowSize, std::move(pixels));
    if (texture) texture->name = pressed ? "Cursor pressed" : "Cursor";
    return texture;
}

RotatingCursor* RotatingCursor::Create(engine::Scene& scene) {
    auto* cursor = scene.CreateGameObject("Rotating cursor")->AddComponent<RotatingCursor>();
    cursor->normalCursorTexture = MakeArrowTexture(false);
    cursor->selectedCursorTexture = MakeArrowTexture(true);
    cursor->pixelsHotSpot = {kTipX, kTipY};
    cursor->canRotate = true;
    return cursor;
}

}  // namespace trayful
