#pragma once
// The debug options' "Analytics" page: what the analytics module is doing (AnalyticsReport),
// refreshed twice a second while the page is open.
#include "engine/core/Component.h"
#include "engine/ui/Text.h"

namespace engine {
class GameObject;
class UIManager;
}  // namespace engine

namespace trayful {

class AnalyticsPage : public engine::Component {
    ENGINE_COMPONENT(AnalyticsPage)
public:
    static constexpr const char* kPopupName = "DebugAnalytics";

    engine::Ref<engine::Text> body;

    void Update() override;
    /// Writes the current report into `body`.
    void Refresh();

    /// The popup's builder, for UIManager::RegisterPopup: title "Analytics", the report, and a
    /// Back button that closes it (the debug options stay open beneath).
    static engine::GameObject* BuildPopup(engine::UIManager& ui, engine::GameObject& canvasRoot);

private:
    double m_nextRefresh = 0;
};

}  // namespace trayful
