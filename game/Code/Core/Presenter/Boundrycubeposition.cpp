/*
 * Measures how wide the camera sees, in world units at the box, and stretches the box to that
 * width once at start.
 */
#include "Core/Presenter/Boundrycubeposition.h"

#include "engine/log/Log.h"

#include <cmath>

namespace trayful {

float Boundrycubeposition::GetCameraSize() const {
    engine::Camera* camera = mainCamera ? mainCamera.Get() : engine::Camera::main();
    if (!camera) {
        engine::Log::Warning("Boundrycubeposition on '" + gameObject().name + "': no camera to fit the box to");
        return 0;
    }
    float halfHeight = camera->orthographicSize;
    if (!camera->orthographic) {
        engine::Vec3 at = cube ? cube->transform.position() : transform().position();
        float depth = glm::dot(at - camera->transform().position(), glm::normalize(camera->transform().forward()));
        // Written as a negated test so that a NaN depth is refused too.
        if (!(depth > 0)) {
            engine::Log::Warning("Boundrycubeposition on '" + gameObject().name + "': the box is not in front of the camera");
            return 0;
        }
        // A perspective view widens with distance: depth 10 at 60 degrees gives about 5.77.
        halfHeight = depth * std::tan(glm::radians(camera->fieldOfView) * 0.5f);
    }
    return 2.f * halfHeight * camera->aspect() - widthMargin;
}

void Boundrycubeposition::Start() {
    float w = GetCameraSize();
    // A size of 0 means failure, so width and the box's scale keep their old values.
    if (!(w > 0)) return;
    width = w;
    if (cube) cube->transform.localScale.x = w;
}

}  // namespace trayful
