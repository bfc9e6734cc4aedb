#pragma once
// The UI's frame work: routes the pointer, fills the frame's draw list from the canvases, then
// runs the immediate-mode GUI pass.
#include "engine/core/Object.h"
#include "engine/ui/UiDrawList.h"

#include <vector>

namespace engine {

class Canvas;
class Component;
class Engine;
class EventSystem;
class IGuiDrawer;

/// Engine service. Its after-frame hook (phase 6, after LateUpdate and before rendering) runs,
/// in order: the event system on this frame's pointer; the canvases into the UiFrame list
/// (sortingOrder, then hierarchy order); OnGUI of every IGuiDrawer; the Gui draws of the frame.
class UiSystem {
public:
    /// The engine's UI system, made on first call together with the UiFrame and EventSystem
    /// services (and the input service the pointer comes from).
    static UiSystem& Install(Engine& engine);
    /// The live engine's UI system, or nullptr.
    static UiSystem* Find();

    explicit UiSystem(Engine& engine);
    ~UiSystem();
    UiSystem(const UiSystem&) = delete;

    EventSystem& events() const;
    /// The frame's draw list (the UiFrame service's).
    UiDrawList& drawList() const;

    /// One frame of UI work, as the hook runs it.
    void RunFrame();
    /// Replaces list with the canvases' commands in drawing order.
    void BuildCanvasCommands(UiDrawList& list) const;
    /// Queues an immediate-mode command for this frame's list (Gui calls this).
    void AddImmediate(UiDrawCommand command) { m_immediate.push_back(std::move(command)); }

private:
    Engine& m_engine;
    int m_hook = 0;
    std::vector<UiDrawCommand> m_immediate, m_immediateRunning;
    // Kept from frame to frame so that a frame allocates nothing for them.
    mutable std::vector<Canvas*> m_canvases;
    std::vector<IGuiDrawer*> m_guiFound;
    std::vector<Ref<Component>> m_guiDrawers;
};

}  // namespace engine
