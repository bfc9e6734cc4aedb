#pragma once
// Routes the primary pointer to UI elements and answers "is the pointer over UI".
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/ui/PointerEventData.h"

#include <vector>

namespace engine {

class Canvas;
class Engine;
class GameObject;

/// One frame of the primary pointer as the event system consumes it.
struct PointerSample {
    Vec2 position{0, 0};   ///< pixels, origin bottom-left
    bool held = false;
    bool pressed = false;  ///< went down this frame
    bool released = false; ///< went up this frame
};

/// Engine service (UiSystem::Install makes it). Each frame, in the after-frame phase (after
/// LateUpdate, before rendering), the UI system hands it the frame's pointer: it sends exit/enter
/// as the hovered element changes, down on a press, begin-drag and drag once the pointer has
/// moved at least dragThreshold pixels from where it was pressed, and on release up, click (only
/// when released over the object that took the down) and end-drag. Components see the effects in
/// their next Update. Topmost means drawn last: later sibling over earlier, child over parent,
/// higher canvas sortingOrder over lower. Inactive objects and disabled components are skipped.
class EventSystem {
public:
    explicit EventSystem(Engine& engine);
    EventSystem(const EventSystem&) = delete;

    /// The live engine's event system, or nullptr.
    static EventSystem* current();

    /// Pixels the pointer must move from its press position before a drag begins.
    float dragThreshold = 10;

    /// Routes one frame of the pointer (the UI system calls this once per frame).
    void Process(const PointerSample& sample);
    /// The frame's pointer read from the Input facade.
    static PointerSample SampleInput();

    /// The topmost element under the point that takes pointer input, or nullptr.
    GameObject* Raycast(Vec2 screenPoint) const;
    /// Every element under the point that takes pointer input, topmost first.
    std::vector<GameObject*> RaycastAll(Vec2 screenPoint) const;
    /// True exactly when an element taking pointer input lies under the pointer's current
    /// position (read from Input now, so Update code gets this frame's answer).
    bool IsPointerOverGameObject() const;
    bool IsPointerOverGameObject(Vec2 screenPoint) const { return Raycast(screenPoint) != nullptr; }

    /// An active object takes pointer input when it has an enabled Graphic with raycastTarget or
    /// an enabled, interactable Button.
    static bool TakesPointerInput(const GameObject& object);

    /// The pointer as handlers last saw it.
    const PointerEventData& pointer() const { return m_data; }
    /// The element under the pointer at the last Process, or nullptr.
    GameObject* hovered() const { return m_data.pointerEnter.Get(); }

private:
    void UpdateHover(GameObject* hit);

    Engine& m_engine;
    PointerEventData m_data;
    std::vector<Ref<GameObject>> m_hoverChain;  // hovered element, then its parents
    std::vector<Ref<GameObject>> m_chain;       // the next hover chain, kept for its storage
    mutable std::vector<Canvas*> m_canvases;    // kept from call to call for its storage
    bool m_hasPosition = false;
};

}  // namespace engine
