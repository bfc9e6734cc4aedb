#include "Core/Presenter/VideoRecorder.h"

#include "engine/app/Engine.h"
#include "engine/camera/Camera.h"
#include "engine/camera/Screen.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/input/Input.h"
#include "engine/log/Log.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Meshes.h"
#include "engine/render/Renderer.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace trayful {

void VideoRecorder::Start() {
    if (!isEnabled || recordFolder.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(recordFolder, ec);
    if (ec) {
        engine::Log::Error("VideoRecorder: the folder '" + recordFolder + "' cannot be made: " + ec.message() +
                           "; nothing is recorded");
        return;
    }
    // The renderer's own hook was added first, so this one runs after the frame is drawn.
    engine::Ref<VideoRecorder> self(this);
    m_hook = engine().AddRenderHook([self] {
        if (VideoRecorder* r = self.Get()) r->CaptureFrame();
    });
}

void VideoRecorder::Update() {
    // A failed capture only marks itself: hooks cannot be removed while the render hooks run.
    if (m_failed) StopRecording();
    engine::Camera* camera = engine::Camera::main();
    if (!camera) return;
    // On the near plane, not at the pointer's own depth of 0: a perspective camera maps every
    // pointer position at depth 0 to its own position.
    engine::Vec3 pointer = engine::Input::mousePosition();
    pointer.z = camera->nearClipPlane;
    transform().SetPosition(camera->ScreenToWorldPoint(pointer));
}

void VideoRecorder::CaptureFrame() {
    engine::Renderer* renderer = engine::FindRenderer(engine());
    if (m_failed || !renderer || renderer->frameCount() == 0) return;
    char name[32];
    std::snprintf(name, sizeof name, "frame_%07lld.png", static_cast<long long>(engine().time().frameCount));
    std::string error;
    if (!renderer->SaveScreenshot((std::filesystem::path(recordFolder) / name).string(), &error)) {
        engine::Log::Error("VideoRecorder: recording stopped: " + error);
        m_failed = true;
        return;
    }
    ++m_written;
}

void VideoRecorder::StopRecording() {
    if (m_hook) engine().RemoveHook(m_hook);
    m_hook = 0;
}

void VideoRecorder::OnDestroy() { StopRecording(); }

VideoRecorder* VideoRecorder::Create(engine::Scene& scene, const std::string& folder) {
    engine::GameObject* go = scene.CreateGameObject("Recording pointer");
    auto* recorder = go->AddComponent<VideoRecorder>();
    recorder->isEnabled = true;
    recorder->recordFolder = folder;
    engine::Camera* camera = engine::Camera::main();
    if (!camera) return recorder;
    // Turned like the camera, so the dot's offset points away from it whatever the camera's tilt.
    go->transform.localRotation = camera->transform().rotation();
    const float beyond = 0.05f;
    const float distance = camera->nearClipPlane + beyond;
    float viewHeight = camera->orthographic ? 2 * camera->orthographicSize
                                            : 2 * distance * std::tan(glm::radians(camera->fieldOfView) * 0.5f);
    const float dotPixels = 36;
    float size = viewHeight * dotPixels / static_cast<float>(engine::Screen::height());
    engine::GameObject* dot = go->CreateChild("Marker");
    dot->transform.localPosition = {0, 0, beyond};
    dot->transform.localScale = {size, size, size};
    dot->AddComponent<engine::MeshRenderer>(engine::Meshes::Sphere(), engine::Material::Unlit({1, 1, 1, 1}, "Pointer marker"));
    return recorder;
}

}  // namespace trayful
