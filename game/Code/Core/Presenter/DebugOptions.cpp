/*
 * Builds and opens the popup that drives DebugController. The popup holds no controller: its
 * buttons find one when pressed and call the matching method on it. The analytics button instead
 * opens a second popup, and the colour row hands its picker to the controller before asking for
 * the tint.
 */
#include "Core/Presenter/DebugOptions.h"

#include "Core/Presenter/AnalyticsPage.h"
#include "Core/Presenter/DebugController.h"

#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/ui/Button.h"
#include "engine/ui/ColorPicker.h"
#include "engine/ui/Popup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIManager.h"
#include "engine/ui/UiWidgets.h"

#include <functional>

namespace trayful {

namespace {

// Searched for on every press instead of being captured at build time, so a button reaches the
// controller loaded at that moment. Gives null, with a warning, when there is no engine or no
// controller, and callers must check for it.
DebugController* LiveController() {
    engine::Engine* e = engine::Engine::TryCurrent();
    DebugController* dc = e ? e->FindObjectOfType<DebugController>() : nullptr;
    if (!dc) engine::Log::Warning("DebugOptions: no DebugController is loaded");
    return dc;
}

}  // namespace

void DebugOptions::ShowDebugPanel() {
    engine::UIManager* ui = engine::UIManager::current();
    if (!ui) {
        engine::Log::Error("DebugOptions: no UI manager is installed to show the debug popup");
        return;
    }
    if (engine::Popup* popup = ui->GetPopup(kPopupName)) popup->Show();
}

engine::GameObject* DebugOptions::BuildPopup(engine::UIManager&, engine::GameObject& canvasRoot) {
    using engine::UiWidgets;
    engine::PanelDef def;
    def.title = "Debug options";
    def.body = "";
    def.buttons = {"Close"};
    def.size = {880, 1400};
    engine::GameObject* root = UiWidgets::CreatePanelPopup(canvasRoot, kPopupName, def);
    auto* popup = root->GetComponent<engine::Popup>();
    // The colour swatches and the switches keep the popup open; only Close hides it.
    popup->closeOnButton = false;
    engine::Ref<engine::Popup> self(popup);
    popup->SetButtonAction("Close", [self] {
        if (self) self->Hide();
    });

    engine::GameObject* panel = root->FindChild("Panel");
    // One line per plain switch: object name, label and the DebugController method to call.
    // Another switch without arguments needs only another row.
    struct Row {
        const char* name;
        const char* label;
        void (DebugController::*action)();
    };
    const Row rows[] = {
        {"CromaBackground", "Green background", &DebugController::SetCromaBackground},
        {"NormalBackground", "Normal background", &DebugController::SetNormalBackground},
        {"ShowHud", "Show HUD", &DebugController::ActivateTopHud},
        {"HideHud", "Hide HUD", &DebugController::DeactivateTopHud},
    };
    // y runs down from the panel's top edge. Buttons 130 high are placed every 160, leaving gaps
    // of 30: the four rows sit at -210 to -690, Analytics at -850 and the tint row at -1020.
    float y = -210;
    for (const Row& row : rows) {
        engine::Button* b = UiWidgets::CreateButton(*panel, row.name, row.label, {0.29f, 0.62f, 0.95f, 1}, {1, 1, 1, 1}, 46);
        UiWidgets::RectOf(b->gameObject()).Place({0.5f, 1}, {0, y}, {720, 130});
        // Copied out because rows is local to this function, while the listener is called after it
        // has returned.
        auto action = row.action;
        b->onClick.AddListener([action] {
            if (DebugController* dc = LiveController()) (dc->*action)();
        });
        y -= 160;
    }
    // What the analytics module is doing, on a page of its own over this one.
    engine::Button* analytics = UiWidgets::CreateButton(*panel, "Analytics", "Analytics", {0.22f, 0.3f, 0.5f, 1}, {1, 1, 1, 1}, 46);
    UiWidgets::RectOf(analytics->gameObject()).Place({0.5f, 1}, {0, y}, {720, 130});
    analytics->onClick.AddListener([] {
        engine::UIManager* manager = engine::UIManager::current();
        if (!manager) return;
        // The page is registered on the first press; the check keeps later presses from
        // registering it again.
        if (!manager->HasPopup(AnalyticsPage::kPopupName)) manager->RegisterPopup(AnalyticsPage::kPopupName, &AnalyticsPage::BuildPopup);
        if (engine::Popup* page = manager->GetPopup(AnalyticsPage::kPopupName)) page->Show();
    });
    y -= 160;

    engine::GameObject* tintRow = UiWidgets::CreateElement(*panel, "Tint");
    UiWidgets::RectOf(*tintRow).Place({0.5f, 1}, {0, y - 10}, {720, 110});
    auto* picker = tintRow->AddComponent<engine::ColorPicker>();
    picker->palette = {{0, 1, 0, 1}, {0, 0, 1, 1}, {1, 0, 1, 1}, {0, 0, 0, 1}, {1, 1, 1, 1}};
    picker->Rebuild();
    engine::Ref<engine::ColorPicker> pickerRef(picker);
    picker->onColorChanged.AddListener([pickerRef](engine::Vec4) {
        DebugController* dc = LiveController();
        if (!dc || !pickerRef) return;
        // SetMaterialColor reads the colour from the controller's own picker reference, so it must
        // be set first. Doing it on each change also covers a controller loaded after the popup
        // was built.
        dc->colorPaletteController = pickerRef.Get();
        dc->SetMaterialColor();
    });
    // Links a controller that is already there, without a warning when there is none.
    if (auto* dc = picker->engine().FindObjectOfType<DebugController>()) dc->colorPaletteController = picker;
    return root;
}

}  // namespace trayful
