/*
 * Builds the analytics popup and keeps its report text current. The builder hands the text widget
 * to the page component, whose refresh then runs at build time, when the popup is shown, and from
 * the timed update.
 */
#include "Core/Presenter/AnalyticsPage.h"

#include "Analytics/AnalyticsReport.h"

#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Popup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIManager.h"
#include "engine/ui/UiWidgets.h"

namespace trayful {

void AnalyticsPage::Update() {
    // Unscaled time keeps the refresh going while game time is slowed or stopped.
    const double now = engine().time().unscaledTime;
    if (now < m_nextRefresh) return;
    m_nextRefresh = now + 0.5;
    Refresh();
}

void AnalyticsPage::Refresh() {
    if (engine::Text* text = body.Get()) text->text = AnalyticsReport::Current().ToText();
}

engine::GameObject* AnalyticsPage::BuildPopup(engine::UIManager&, engine::GameObject& canvasRoot) {
    using engine::UiWidgets;
    engine::PanelDef def;
    def.title = "Analytics";
    def.body = "";
    def.buttons = {"Back"};
    def.size = {960, 1500};
    engine::GameObject* root = UiWidgets::CreatePanelPopup(canvasRoot, kPopupName, def);
    engine::GameObject* panel = root->FindChild("Panel");
    engine::Text* text = UiWidgets::CreateText(*panel, "Report", "", 34, {0.16f, 0.16f, 0.22f, 1}, engine::TextAnchor::UpperLeft);
    UiWidgets::RectOf(text->gameObject()).Place({0.5f, 1}, {0, -150}, {880, 1130});
    auto* page = root->AddComponent<AnalyticsPage>();
    // Must be set before the first refresh, which writes nothing without it.
    page->body = text;
    page->Refresh();
    engine::Ref<AnalyticsPage> self(page);
    root->GetComponent<engine::Popup>()->onShown.AddListener([self] {
        if (self) self->Refresh();
    });
    return root;
}

}  // namespace trayful
