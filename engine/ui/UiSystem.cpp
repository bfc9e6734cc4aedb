/*
 * Runs one frame of UI from an after-frame hook. Pointer input goes to the event system first, so
 * whatever its handlers change is already in place when the canvases are turned into draw
 * commands. Canvas commands then refill the UiFrame list from empty, OnGUI callbacks run, and the
 * queued immediate commands are appended last, which puts them on top.
 */
#include "engine/ui/UiSystem.h"

#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/IGuiDrawer.h"

#include <functional>

namespace engine {

UiSystem& UiSystem::Install(Engine& engine) {
    if (UiSystem* existing = engine.FindService<UiSystem>()) return *existing;
    InputSystem::Install(engine);
    // Services already registered are kept, so a UiFrame or EventSystem installed earlier stays
    // the one in use.
    if (!engine.FindService<UiFrame>()) engine.SetService(std::make_unique<UiFrame>());
    if (!engine.FindService<EventSystem>()) engine.SetService(std::make_unique<EventSystem>(engine));
    return engine.SetService(std::make_unique<UiSystem>(engine));
}

UiSystem* UiSystem::Find() {
    Engine* e = Engine::TryCurrent();
    return e ? e->FindService<UiSystem>() : nullptr;
}

UiSystem::UiSystem(Engine& engine) : m_engine(engine) {
    m_hook = engine.AddAfterFrameHook([this] { RunFrame(); });
}

// The hook's lambda captures this, so it must not outlive the object.
UiSystem::~UiSystem() { m_engine.RemoveHook(m_hook); }

EventSystem& UiSystem::events() const {
    EventSystem* es = m_engine.FindService<EventSystem>();
    if (!es) es = &m_engine.SetService(std::make_unique<EventSystem>(m_engine));
    return *es;
}

UiDrawList& UiSystem::drawList() const {
    // Looked up each time: whoever made the UiFrame service first owns it.
    UiFrame* frame = m_engine.FindService<UiFrame>();
    if (!frame) frame = &m_engine.SetService(std::make_unique<UiFrame>());
    return frame->list();
}

void UiSystem::BuildCanvasCommands(UiDrawList& list) const {
    list.Clear();
    auto visit = [&](GameObject& g, const RectFrame& frame) {
        // Tints are refreshed in a pass of their own, because a Button can come after the graphic
        // it tints in the component list, as in UiWidgets::CreateButton; in a single pass that
        // graphic would be emitted with its old tint.
        for (auto& c : g.components()) {
            if (!c->enabled()) continue;
            if (auto* b = dynamic_cast<Button*>(c.get())) b->RefreshTint();
        }
        for (auto& c : g.components()) {
            if (!c->enabled()) continue;
            if (auto* graphic = dynamic_cast<Graphic*>(c.get())) graphic->AppendDrawCommands(list, frame);
        }
    };
    Canvas::RootCanvasesInDrawOrder(m_engine, m_canvases);
    for (Canvas* canvas : m_canvases) canvas->Walk(std::ref(visit));  // by reference: no copy on the heap
}

void UiSystem::RunFrame() {
    events().Process(EventSystem::SampleInput());

    UiDrawList& list = drawList();
    BuildCanvasCommands(list);

    m_guiFound.clear();
    m_engine.scenes().ForEachLoadedScene([&](Scene& s) {
        for (auto& root : s.roots()) root->GetComponentsInChildren<IGuiDrawer>(m_guiFound);
    });
    m_guiDrawers.clear();
    // The raw interface pointers become Ref handles before any OnGUI runs. A drawer destroyed by
    // an earlier one then reads as null in the loop below, and one disabled meanwhile is skipped
    // by the second activity check.
    for (IGuiDrawer* d : m_guiFound) {
        auto* c = dynamic_cast<Component*>(d);
        if (c && c->isActiveAndEnabled()) m_guiDrawers.emplace_back(c);
    }
    // OnGUI may add objects with drawers of their own: walk a copy of the handles taken above.
    for (size_t i = 0; i < m_guiDrawers.size(); ++i) {
        Component* c = m_guiDrawers[i].Get();
        if (!c || !c->isActiveAndEnabled()) continue;
        Lifecycle::Guard(*c, "OnGUI", [&] { dynamic_cast<IGuiDrawer*>(c)->OnGUI(); });
    }

    // Commands queued while these are added wait for the next frame.
    m_immediateRunning.clear();
    // The two vectors trade storage, so both keep their capacity from frame to frame.
    m_immediateRunning.swap(m_immediate);
    for (UiDrawCommand& c : m_immediateRunning) list.Add(std::move(c));
    m_immediateRunning.clear();
}

}  // namespace engine
