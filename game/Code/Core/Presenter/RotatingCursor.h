#pragma once
// A drawn pointer for recordings: a picture under the pointer that turns toward the direction the
// pointer moves, with a second picture while the pointer is pressed.
#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/ui/IGuiDrawer.h"

#include <memory>

namespace engine {
class Scene;
class Texture;
}  // namespace engine

namespace trayful {

class RotatingCursor : public engine::Component, public engine::IGuiDrawer {
    ENGINE_COMPONENT(RotatingCursor)
public:
    std::shared_ptr<engine::Texture> normalCursorTexture;    ///< drawn while the pointer is up; its size sets the drawn size
    std::shared_ptr<engine::Texture> selectedCursorTexture;  ///< drawn while the pointer is held
    float textureAngle = 0;      ///< degrees between the picture's own drawing and the movement direction
    float scale = 1;             ///< drawn size as a multiple of the picture's pixel size
    engine::Vec2 pixelsHotSpot{0, 0};  ///< pixels from the picture's top-left corner to the point under the pointer
    float smoothness = 0.8f;     ///< how slowly the picture turns: 0 at once, 1 never
    float maxTurn = 15;          ///< kept with the settings; the turn per draw is limited to kMaxStep
    engine::Vec2 pos{0, 0};      ///< working value: the pointer, pixels from the top-left corner
    engine::Rect rect;           ///< working value: where the picture is drawn, top-left origin
    float angle = 0;             ///< degrees: the current turn
    engine::Vec2 prev_position{0, 0};  ///< pos at the previous draw
    bool canRotate = false;      ///< whether the picture turns at all

    /// Largest change of angle in one draw, degrees.
    static constexpr float kMaxStep = 10;

    /// Remembers the pointer position. The system pointer stays visible: the engine has no call
    /// to hide it.
    void Start() override;
    /// Picks the picture, updates pos, angle and rect, and draws it (rotated about the pointer by
    /// textureAngle + 90 + angle clockwise on screen when canRotate).
    void OnGUI() override;

    /// Unity-style angle helpers, in degrees: the difference b - a brought into (-180, 180]; the
    /// interpolation from a toward b by t in [0, 1] the short way round; and a step from current
    /// toward target of at most maxDelta the short way round (a smaller difference is taken whole,
    /// answering target itself).
    static float DeltaAngle(float a, float b);
    static float LerpAngle(float a, float b, float t);
    static float MoveTowardsAngle(float current, float target, float maxDelta);

    /// The default pictures, made in code: an arrow pointing up, light while the pointer is up and
    /// tinted while it is held.
    static std::shared_ptr<engine::Texture> MakeArrowTexture(bool pressed);
    /// Adds a "Rotating cursor" object with the default pictures to the scene (turning on, hot
    /// spot at the arrow's tip).
    static RotatingCursor* Create(engine::Scene& scene);

    template <class V>
    void Fields(V& v) {
        v("textureAngle", textureAngle);
        v("scale", scale);
        v("pixelsHotSpot", pixelsHotSpot);
        v("smoothness", smoothness);
        v("maxTurn", maxTurn);
        v("canRotate", canRotate);
    }
};

}  // namespace trayful
