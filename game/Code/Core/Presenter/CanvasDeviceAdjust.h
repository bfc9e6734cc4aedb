#pragma once
// Fits its own UI rectangle to the screen's safe area (clear of notches and rounded corners) once,
// when it starts. Content placed under it then keeps clear of them.
#include "engine/core/Component.h"

namespace engine {
class GameObject;
}

namespace trayful {

class CanvasDeviceAdjust : public engine::Component {
    ENGINE_COMPONENT(CanvasDeviceAdjust)
public:
    void Start() override { ResizeCanvasToSafeArea(); }
    /// Sets this object's RectTransform anchors to the safe area as fractions of the screen;
    /// offsets and size are left as they are. Logged and skipped without a RectTransform.
    void ResizeCanvasToSafeArea();

    /// Makes a "Safe area" element filling canvasRoot, moves canvasRoot's UI children into it (in
    /// their order) and puts this component on it. Returns the new element.
    static engine::GameObject& WrapContent(engine::GameObject& canvasRoot);
};

}  // namespace trayful
