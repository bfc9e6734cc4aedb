#pragma once
// Recording aids for the gameplay scene: a plain-colour (green-screen) background that can be
// tinted, and the top HUD shown or hidden. Bound to the debug options popup's buttons.
#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/render/Material.h"
#include "engine/ui/ColorPicker.h"

#include <memory>

namespace trayful {

class DebugController : public engine::Component {
    ENGINE_COMPONENT(DebugController)
public:
    static constexpr const char* kBackgroundPanelTag = "BackgroundPanel";
    static constexpr const char* kTopHudTag = "HUDTop";

    std::shared_ptr<engine::Material> cromaMaterial;   ///< the plain-colour background
    std::shared_ptr<engine::Material> normalMaterial;  ///< the usual background
    engine::Ref<engine::ColorPicker> colorPaletteController;  ///< its selected colour tints cromaMaterial

    /// Finds the objects tagged "BackgroundPanel" and "HUDTop" (active ones; empty when none).
    void OnEnable() override;

    /// The background panel's mesh renderer draws cromaMaterial / normalMaterial.
    void SetCromaBackground();
    void SetNormalBackground();
    /// cromaMaterial takes the colour picker's selected colour.
    void SetMaterialColor();
    /// Shows / hides the top HUD as the UI manager's view "HUDTop".
    void ActivateTopHud();
    void DeactivateTopHud();

    engine::GameObject* panel() const { return _panel.Get(); }
    engine::GameObject* topHud() const { return _topHud.Get(); }

    template <class V>
    void Fields(V& v) {
        v("colorPaletteController", colorPaletteController);
    }

private:
    void SetBackground(const std::shared_ptr<engine::Material>& material, const char* what);
    void ShowTopHud(bool show);

    engine::Ref<engine::GameObject> _panel;
    engine::Ref<engine::GameObject> _topHud;
};

}  // namespace trayful
