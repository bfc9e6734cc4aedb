#pragma once
// The eye of a scene: perspective or orthographic projection, and the conversions between
// screen pixels, rays and world points that picking needs.
//
// Conventions: the camera looks along its object's forward axis (+Z of its transform), with its
// right (+X) to the screen's right and its up (+Y) to the screen's top. ViewMatrix() maps that
// forward to -Z of OpenGL view space, so it contains a mirror (determinant -1): a triangle wound
// counter-clockwise in the world appears clockwise on screen. ProjectionMatrix() uses OpenGL clip
// conventions (depth -1..1). The camera's own scale is ignored. Screen points are pixels with
// the origin at the bottom-left of the Screen; the camera always covers the whole Screen.
#include "engine/camera/Ray.h"
#include "engine/core/Component.h"
#include "engine/core/Math.h"

#include <cstdint>
#include <vector>

namespace engine {

class Camera : public Component {
    ENGINE_COMPONENT(Camera)
public:
    Camera() = default;
    Camera(const Camera&) = default;
    ~Camera() override;

    bool orthographic = false;
    float fieldOfView = 60;       ///< vertical, degrees (perspective)
    float orthographicSize = 5;   ///< half the view height in world units (orthographic)
    float nearClipPlane = 0.3f;   ///< world units
    float farClipPlane = 1000;    ///< world units
    Vec4 backgroundColor{0.12f, 0.13f, 0.16f, 1};
    int depth = 0;                ///< cameras draw from low to high depth
    uint32_t cullingMask = 0xFFFFFFFFu;  ///< layers this camera draws (bit = GameObject::layer())

    template <class V>
    void Fields(V& v) {
        v("orthographic", orthographic);
        v("fieldOfView", fieldOfView);
        v("orthographicSize", orthographicSize);
        v("nearClipPlane", nearClipPlane);
        v("farClipPlane", farClipPlane);
        v("backgroundColor", backgroundColor);
        v("depth", depth);
        v("cullingMask", cullingMask);
    }

    /// Screen width / height (1 when the screen has no height).
    float aspect() const;
    int pixelWidth() const;
    int pixelHeight() const;

    /// World to view space (see the conventions above).
    Mat4 ViewMatrix() const;
    /// View to clip space, OpenGL conventions (-1..1 depth).
    Mat4 ProjectionMatrix() const;
    Mat4 ViewProjectionMatrix() const { return ProjectionMatrix() * ViewMatrix(); }

    /// The ray from the camera through a screen point (pixels, origin bottom-left; z ignored).
    /// Starts on the near plane; the direction is unit length. Orthographic rays all point along
    /// the camera's forward.
    Ray ScreenPointToRay(const Vec3& screenPixels) const;
    /// The world point at screen (x, y) pixels and z world units in front of the camera, measured
    /// along its forward axis.
    Vec3 ScreenToWorldPoint(const Vec3& screen) const;
    /// Screen pixels (x, y) of a world point, with z its distance in front of the camera along the
    /// forward axis (negative behind the camera; x and y are then mirrored, as in the projection).
    Vec3 WorldToScreenPoint(const Vec3& world) const;
    /// Viewport coordinates: 0..1 across the screen, origin bottom-left; z as for screen points.
    Vec3 WorldToViewportPoint(const Vec3& world) const;
    Vec3 ViewportToWorldPoint(const Vec3& viewport) const;

    /// The first active and enabled camera (in allCameras() order) whose object is tagged
    /// "MainCamera", or nullptr.
    static Camera* main();
    /// The active and enabled cameras of the live engine, by depth (ties: the order they were
    /// enabled in).
    static std::vector<Camera*> allCameras();

    void OnEnable() override;
    void OnDisable() override;

private:
    void Unlist();
    uint64_t m_enableOrder = 0;
};

}  // namespace engine
