/*
 * Switches the gameplay scene's look for recording. The tagged panel and HUD are looked up on
 * enabling and kept; the public calls then swap the panel's material, tint the plain-colour one,
 * or show and hide the HUD through the UI manager.
 */
#include "Core/Presenter/DebugController.h"

#include "engine/app/Engine.h"
#include "engine/log/Log.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/UIManager.h"

#include <string>

namespace trayful {

void DebugController::OnEnable() {
    _panel = engine().FindWithTag(kBackgroundPanelTag);
    // Kept rather than searched for on each call, since the lookup finds active objects only and a
    // hidden HUD must still be reachable to be shown again.
    _topHud = engine().FindWithTag(kTopHudTag);
}

// Both background calls end here; what only words the warnings. A missing renderer or material
// leaves the panel as it was.
void DebugController::SetBackground(const std::shared_ptr<engine::Material>& material, const char* what) {
    engine::GameObject* panel = _panel.Get();
    auto* renderer = panel ? panel->GetComponent<engine::MeshRenderer>() : nullptr;
    if (!renderer) {
        engine::Log::Warning(std::string("DebugController: no mesh renderer tagged '") + kBackgroundPanelTag +
                             "' to show the " + what + " background on");
        return;
    }
    if (!material) {
        engine::Log::Warning(std::string("DebugController: the ") + what + " background material is not set");
        return;
    }
    renderer->material = material;
}

void DebugController::SetCromaBackground() { SetBackground(cromaMaterial, "plain-colour"); }

void DebugController::SetNormalBackground() { SetBackground(normalMaterial, "normal"); }

void DebugController::SetMaterialColor() {
    engine::ColorPicker* picker = colorPaletteController.Get();
    if (!picker || !cromaMaterial) {
        engine::Log::Warning("DebugController: the colour picker or the plain-colour material is not set");
        return;
    }
    // Changes the material object itself, so the tint does not depend on which background is
    // showing.
    cromaMaterial->color = picker->selectedColor();
}

void DebugController::ShowTopHud(bool show) {
    engine::GameObject* hud = _topHud.Get();
    if (!hud) {
        engine::Log::Warning(std::string("DebugController: no object tagged '") + kTopHudTag + "' to " +
                             (show ? "show" : "hide"));
        return;
    }
    engine::UIManager* ui = engine::UIManager::current();
    // Without a UI manager there is no view to register, so the object is switched directly.
    if (!ui) {
        hud->SetActive(show);
        return;
    }
    // Registered on use: the view's object belongs to this scene, and a reloaded scene has a new one.
    ui->RegisterView(kTopHudTag, hud);
    if (show)
        ui->ShowView(kTopHudTag);
    else
        ui->HideView(kTopHudTag);
}

void DebugController::ActivateTopHud() { ShowTopHud(true); }

void DebugController::DeactivateTopHud() { ShowTopHud(false); }

}  // namespace trayful
