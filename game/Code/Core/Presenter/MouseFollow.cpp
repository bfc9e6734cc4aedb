/*
 * Steps the object toward the pointer by a share of the remaining gap: at 0.1, a gap of 10 shrinks
 * to 9, then to 8.1.
 */
#include "Core/Presenter/MouseFollow.h"

#include "engine/camera/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"

#include <algorithm>

namespace trayful {

void MouseFollow::Update() {
    engine::Camera* camera = engine::Camera::main();
    if (!camera) return;
    mousePos = engine::Input::mousePosition();
    // Set before the conversion, which takes z as the depth.
    mousePos.z += pointerDepth;
    mousePos = camera->ScreenToWorldPoint(mousePos);
    float t = std::clamp(moveSpeed, 0.f, 1.f);
    engine::Vec3 p = transform().position();
    transform().SetPosition(p + t * (mousePos - p));
}

}  // namespace trayful
