#pragma once
// Shows how a 3D button is used: when it starts, the component fetches the Button3D of its own
// object and listens to its enter and exit events, showing enterMaterial on the object's
// MeshRenderer while the pointer is on it and the renderer's starting material otherwise.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/UiEvent.h"

#include <memory>

namespace engine {
class Material;
class MeshRenderer;
}  // namespace engine

namespace ExtendedButtons {

class Button3D;

class Button3DDemo : public engine::Component {
    ENGINE_COMPONENT(Button3DDemo)
public:
    /// Shown while the pointer is on the button; shared with whoever else uses it.
    std::shared_ptr<engine::Material> enterMaterial;
    /// Shown otherwise; empty at start: the renderer's material at that moment.
    std::shared_ptr<engine::Material> exitMaterial;

    /// Logs an error naming the object when it has no Button3D or no MeshRenderer.
    void Start() override;
    void OnDestroy() override;

private:
    void Show(const std::shared_ptr<engine::Material>& material);

    engine::Ref<Button3D> m_button;
    engine::Ref<engine::MeshRenderer> m_renderer;
    engine::UiListenerId m_enterListener = 0;
    engine::UiListenerId m_exitListener = 0;
};

}  // namespace ExtendedButtons
