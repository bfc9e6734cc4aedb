#pragma once
// Fits the box's width to the camera's view when the scene starts, so the heap fills the screen
// from edge to edge on every aspect ratio.
#include "engine/camera/Camera.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

namespace trayful {

class Boundrycubeposition : public engine::Component {
    ENGINE_COMPONENT(Boundrycubeposition)
public:
    engine::Ref<engine::Camera> mainCamera;  ///< the camera whose view the box fills; empty: Camera::main()
    double width = 0;                        ///< the last computed width, world units
    engine::Ref<engine::GameObject> cube;    ///< the box, one world unit wide at x scale 1
    float widthMargin = -0.17f;              ///< subtracted from the view width (negative: wider)

    /// Computes the width and sets it as the x scale of cube (y and z kept).
    void Start() override;
    /// 2 x view half-height x aspect - widthMargin, in single precision. The half-height is the
    /// orthographic size; for a perspective camera it is the view's half-height at the cube's
    /// depth along the camera's forward axis. 0 (logged) without a camera or with the cube at or
    /// behind a perspective camera.
    float GetCameraSize() const;

    template <class V>
    void Fields(V& v) {
        v("mainCamera", mainCamera);
        v("width", width);
        v("cube", cube);
        v("widthMargin", widthMargin);
    }
};

}  // namespace trayful
