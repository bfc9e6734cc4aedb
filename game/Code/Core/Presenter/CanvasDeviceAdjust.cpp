/*
 * Keeps UI clear of the screen's unsafe edges by turning the safe area into anchor fractions.
 * WrapContent puts such a rectangle between a canvas and its existing content.
 */
#include "Core/Presenter/CanvasDeviceAdjust.h"

#include "engine/camera/Screen.h"
#include "engine/core/GameObject.h"
#include "engine/log/Log.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiWidgets.h"

#include <vector>

namespace trayful {

void CanvasDeviceAdjust::ResizeCanvasToSafeArea() {
    auto* rect = gameObject().GetComponent<engine::RectTransform>();
    if (!rect) {
        engine::Log::Error("CanvasDeviceAdjust on '" + gameObject().name + "': the object has no RectTransform to fit");
        return;
    }
    engine::Rect safe = engine::Screen::safeArea();
    float w = static_cast<float>(engine::Screen::width());
    float h = static_cast<float>(engine::Screen::height());
    // On a 1000 x 2000 screen, a safe area starting at y 100 and 1800 high gives y anchors 0.05
    // and 0.95.
    rect->anchorMin = {safe.x / w, safe.y / h};
    rect->anchorMax = {(safe.x + safe.width) / w, (safe.y + safe.height) / h};
}

engine::GameObject& CanvasDeviceAdjust::WrapContent(engine::GameObject& canvasRoot) {
    // Children are gathered before the new element exists and before any is moved, so the walk
    // meets neither a changing list nor the element itself.
    std::vector<engine::GameObject*> content;
    for (size_t i = 0; i < canvasRoot.childCount(); ++i) {
        engine::GameObject* child = canvasRoot.GetChild(i);
        if (child->GetComponent<engine::RectTransform>()) content.push_back(child);
    }
    engine::GameObject* safe = engine::UiWidgets::CreateElement(canvasRoot, "Safe area");
    for (engine::GameObject* child : content) child->SetParent(safe, false);
    safe->AddComponent<CanvasDeviceAdjust>();
    return *safe;
}

}  // namespace trayful
