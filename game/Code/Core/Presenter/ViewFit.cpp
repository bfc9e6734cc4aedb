/*
 * Works out the field of view from the plate's eight corners as the camera sees them, and sets it
 * on the camera. Start stores the authored angle and fits once; Update compares the screen with
 * the values Fit stored and fits again on a difference.
 */
#include "Core/Presenter/ViewFit.h"

#include "engine/camera/Screen.h"

#include <algorithm>
#include <cmath>

namespace trayful {

void ViewFit::Start() {
    // Read before Fit overwrites fieldOfView, since this value is the lower bound of every later
    // fit.
    if (engine::Camera* cam = camera.Get()) m_authored = cam->fieldOfView;
    Fit();
}

void ViewFit::Update() {
    engine::Rect safe = engine::Screen::safeArea();
    // Vertical insets are not compared because the fit uses the safe area's x and width alone.
    if (engine::Screen::width() != m_width || engine::Screen::height() != m_height || safe.x != m_fittedFor.x ||
        safe.width != m_fittedFor.width)
        Fit();
}

float ViewFit::FittedFieldOfView() const {
    engine::Camera* cam = camera.Get();
    engine::GameObject* p = plate.Get();
    if (!cam || !p || cam->orthographic) return cam ? cam->fieldOfView : 0;
    const float w = static_cast<float>(engine::Screen::width());
    const float h = static_cast<float>(engine::Screen::height());
    const engine::Rect safe = engine::Screen::safeArea();
    // The narrower side of the safe area, seen from the screen's centre, as a share of half the
    // screen's width: the view is symmetric, so a notch on one side narrows both.
    const float share = std::max(0.05f, std::min(w / 2 - safe.x, safe.x + safe.width - w / 2) / (w / 2));
    const float aspect = w / h;
    const engine::Transform& eye = cam->transform();
    const engine::Vec3 forward = glm::normalize(eye.forward());
    const engine::Vec3 right = glm::normalize(eye.right());
    const engine::Vec3 centre = p->transform.position();
    const engine::Vec3 half = p->transform.lossyScale() * 0.5f;
    float needed = 0;  // tan of the half field of view
    for (int corner = 0; corner < 8; ++corner) {
        engine::Vec3 at = centre + engine::Vec3(corner & 1 ? half.x : -half.x, corner & 2 ? half.y : -half.y,
                                                corner & 4 ? half.z : -half.z);
        const engine::Vec3 d = at - eye.position();
        const float depth = glm::dot(d, forward);
        // A corner level with or behind the eye has no usable projection; dividing by its depth
        // would spoil the maximum.
        if (!(depth > 0)) continue;
        const float across = std::abs(glm::dot(d, right)) * (1 + margin);
        // For example, across 3 at depth 10 with aspect 0.5 and share 0.8 needs 3 / 4 = 0.75,
        // about 74 degrees in full.
        needed = std::max(needed, across / (depth * aspect * share));
    }
    const float fitted = 2 * glm::degrees(std::atan(needed));
    return std::clamp(fitted, m_authored, 120.f);
}

void ViewFit::Fit() {
    engine::Camera* cam = camera.Get();
    if (!cam) return;
    m_width = engine::Screen::width();
    m_height = engine::Screen::height();
    m_fittedFor = engine::Screen::safeArea();
    cam->fieldOfView = FittedFieldOfView();
}

}  // namespace trayful
