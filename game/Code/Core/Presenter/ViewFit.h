#pragma once
// Widens the camera's view where the screen (its safe area) is too narrow for the tray, so every
// slot stays in sight at every aspect, from tall phones to landscape. It never narrows the view
// below the authored field of view.
#include "engine/camera/Camera.h"
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

namespace trayful {

class ViewFit : public engine::Component {
    ENGINE_COMPONENT(ViewFit)
public:
    engine::Ref<engine::Camera> camera;     ///< the camera to widen
    engine::Ref<engine::GameObject> plate;  ///< the tray's plate: a unit cube scaled to its size
    float margin = 0.05f;                   ///< room kept beside the plate, a fraction of its width

    /// Takes the authored field of view and fits the view to the screen (before the box is
    /// fitted to the view: add this component first).
    void Start() override;
    /// Fits again when the screen's size or safe area changed.
    void Update() override;
    /// The field of view (degrees) that shows the whole plate inside the safe area.
    float FittedFieldOfView() const;

    template <class V>
    void Fields(V& v) {
        v("camera", camera);
        v("plate", plate);
        v("margin", margin);
    }

private:
    void Fit();
    float m_authored = 0;
    engine::Rect m_fittedFor{0, 0, 0, 0};  // the safe area of the last fit
    int m_width = 0, m_height = 0;
};

}  // namespace trayful
