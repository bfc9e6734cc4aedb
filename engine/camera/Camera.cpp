#include "engine/camera/Camera.h"

#include "engine/app/Engine.h"
#include "engine/camera/Screen.h"
#include "engine/core/GameObject.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
// Enabled cameras of the process. Entries leave on OnDisable and, at the latest, in the
// destructor, so the list never holds a dead camera.
std::vector<Camera*>& Listed() {
    static std::vector<Camera*> list;
    return list;
}
uint64_t g_enableCounter = 0;

constexpr float kMinDepth = 1e-6f;
}  // namespace

Camera::~Camera() { Unlist(); }

void Camera::OnEnable() {
    Unlist();
    m_enableOrder = ++g_enableCounter;
    Listed().push_back(this);
}

void Camera::OnDisable() { Unlist(); }

void Camera::Unlist() { std::erase(Listed(), this); }

float Camera::aspect() const {
    int h = Screen::height();
    return h > 0 ? float(Screen::width()) / float(h) : 1.f;
}
int Camera::pixelWidth() const { return Screen::width(); }
int Camera::pixelHeight() const { return Screen::height(); }

Mat4 Camera::ViewMatrix() const {
    // Inverse of the camera's rigid pose, then z flipped so that forward (+Z) looks down -Z.
    Mat4 rigid = glm::translate(Mat4(1.f), transform().position()) * glm::mat4_cast(transform().rotation());
    return glm::scale(Mat4(1.f), Vec3(1, 1, -1)) * glm::inverse(rigid);
}

Mat4 Camera::ProjectionMatrix() const {
    float a = aspect();
    if (orthographic) {
        float h = orthographicSize;
        return glm::ortho(-h * a, h * a, -h, h, nearClipPlane, farClipPlane);
    }
    return glm::perspective(glm::radians(fieldOfView), a, nearClipPlane, farClipPlane);
}

Vec3 Camera::ViewportToWorldPoint(const Vec3& vp) const {
    // Half extents of the view at one unit of depth (perspective) or at any depth (orthographic).
    float a = aspect();
    float nx = vp.x * 2 - 1, ny = vp.y * 2 - 1;
    float halfH = orthographic ? orthographicSize : std::tan(glm::radians(fieldOfView) * 0.5f) * vp.z;
    Vec3 local(nx * halfH * a, ny * halfH, vp.z);
    return transform().position() + transform().rotation() * local;
}

Vec3 Camera::WorldToViewportPoint(const Vec3& world) const {
    Vec3 local = glm::inverse(transform().rotation()) * (world - transform().position());
    float a = aspect();
    float halfH;
    if (orthographic) {
        halfH = orthographicSize;
    } else {
        float z = std::fabs(local.z) < kMinDepth ? std::copysign(kMinDepth, local.z == 0 ? 1.f : local.z) : local.z;
        halfH = std::tan(glm::radians(fieldOfView) * 0.5f) * z;
    }
    float nx = local.x / (halfH * a), ny = local.y / halfH;
    return Vec3((nx + 1) * 0.5f, (ny + 1) * 0.5f, local.z);
}

Vec3 Camera::ScreenToWorldPoint(const Vec3& s) const {
    float w = float(std::max(1, Screen::width())), h = float(std::max(1, Screen::height()));
    return ViewportToWorldPoint(Vec3(s.x / w, s.y / h, s.z));
}

Vec3 Camera::WorldToScreenPoint(const Vec3& world) const {
    Vec3 vp = WorldToViewportPoint(world);
    return Vec3(vp.x * float(Screen::width()), vp.y * float(Screen::height()), vp.z);
}

Ray Camera::ScreenPointToRay(const Vec3& sp) const {
    Vec3 onNear = ScreenToWorldPoint(Vec3(sp.x, sp.y, nearClipPlane));
    if (orthographic) return Ray{onNear, glm::normalize(transform().forward())};
    Vec3 dir = onNear - transform().position();
    return MakeRay(onNear, dir);
}

std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> out;
    for (Camera* c : Listed())
        if (c->isActiveAndEnabled()) out.push_back(c);
    std::stable_sort(out.begin(), out.end(), [](const Camera* a, const Camera* b) {
        if (a->depth != b->depth) return a->depth < b->depth;
        return a->m_enableOrder < b->m_enableOrder;
    });
    return out;
}

Camera* Camera::main() {
    // The first of allCameras() with the tag, found without building the list (every frame asks).
    Camera* best = nullptr;
    for (Camera* c : Listed()) {
        if (!c->isActiveAndEnabled() || !c->gameObject().CompareTag("MainCamera")) continue;
        if (!best || c->depth < best->depth || (c->depth == best->depth && c->m_enableOrder < best->m_enableOrder)) best = c;
    }
    return best;
}

}  // namespace engine
