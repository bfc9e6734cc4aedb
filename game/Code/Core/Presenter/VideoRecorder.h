#pragma once
// For recorded play: keeps its object (a pointer marker) just in front of the camera under the
// pointer every frame, and, with a folder set, writes every rendered frame there as a PNG.
#include "engine/core/Component.h"

#include <string>

namespace engine {
class Scene;
}

namespace trayful {

class VideoRecorder : public engine::Component {
    ENGINE_COMPONENT(VideoRecorder)
public:
    VideoRecorder() = default;
    /// Copies the settings; a copy starts recording on its own.
    VideoRecorder(const VideoRecorder& o) : Component(o), isEnabled(o.isEnabled), recordFolder(o.recordFolder) {}

    bool isEnabled = false;    ///< recording is on: frames are written (when recordFolder is set)
    std::string recordFolder;  ///< where frames go, as frame_NNNNNNN.png by engine frame count; made when missing

    /// Starts writing frames after each render when isEnabled and recordFolder are set. The
    /// system pointer stays visible: the engine has no call to hide it.
    void Start() override;
    /// Places the object at the pointer's point on the main camera's near plane, whatever
    /// isEnabled. Nothing happens without a main camera.
    void Update() override;
    void OnDestroy() override;

    /// Adds a "Recording pointer" object to the scene: a recorder writing into folder, with a small
    /// white dot a little beyond the main camera's near plane that marks the pointer in the frames.
    static VideoRecorder* Create(engine::Scene& scene, const std::string& folder);

    /// Frames written so far by this recorder.
    int framesWritten() const { return m_written; }
    /// True while frames are being written (false after the first failure, which is logged).
    bool recording() const { return m_hook != 0 && !m_failed; }

    template <class V>
    void Fields(V& v) {
        v("isEnabled", isEnabled);
        v("recordFolder", recordFolder);
    }

private:
    void CaptureFrame();
    void StopRecording();

    int m_hook = 0;
    int m_written = 0;
    bool m_failed = false;
};

}  // namespace trayful
