#include "packages/ExtendedButtons/Assets/Demo/Button3DDemo.h"

#include "packages/ExtendedButtons/Assets/Scripts/Buttons/Button3D.h"

#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/render/MeshRenderer.h"

namespace ExtendedButtons {

void Button3DDemo::Start() {
    m_renderer = gameObject().GetComponent<engine::MeshRenderer>();
    Button3D* button = gameObject().GetComponent<Button3D>();
    if (!button || !m_renderer) {
        engine::Log::Error("Button3DDemo on '" + gameObject().name + "' needs a Button3D and a MeshRenderer on its object");
        return;
    }
    if (!exitMaterial) exitMaterial = m_renderer->material;
    button->Init();  // the button may not have woken yet; its events must exist before listening
    m_button = button;
    m_enterListener = button->onEnter->AddListener([this] { Show(enterMaterial); });
    m_exitListener = button->onExit->AddListener([this] { Show(exitMaterial); });
}

void Button3DDemo::OnDestroy() {
    // The listeners point at this component, which may go before its button does.
    Button3D* button = m_button.Get();
    if (!button) return;
    if (button->onEnter) button->onEnter->RemoveListener(m_enterListener);
    if (button->onExit) button->onExit->RemoveListener(m_exitListener);
}

void Button3DDemo::Show(const std::shared_ptr<engine::Material>& material) {
    if (engine::MeshRenderer* renderer = m_renderer.Get()) renderer->material = material;
}

}  // namespace ExtendedButtons
