#include "engine/ui/UiSystem.h"

#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/IGuiDrawer.h"

namespace engine {

UiSystem& UiSystem::Install(Engine& engine) {
    if (UiSystem* existing = engine.FindService<UiSystem>()) return *existing;
    InputSystem::Install(engine);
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
    for (Canvas* canvas : Canvas::RootCanvasesInDrawOrder(m_engine)) {
        canvas->Walk([&](GameObject& g, const RectFrame& frame) {
            for (auto& c : g.components()) {
                if (!c->enabled()) continue;
                if (auto* b = dynamic_cast<Button*>(c.get())) b->RefreshTint();
            }
            for (auto& c : g.components()) {
                if (!c->enabled()) continue;
                if (auto* graphic = dynamic_cast<Graphic*>(c.get())) graphic->AppendDrawCommands(list, frame);
            }
        });
    }
}

void UiSystem::RunFrame() {
    events().Process(EventSystem::SampleInput());

    UiDrawList& list = drawList();
    BuildCanvasCommands(list);

    std::vector<Ref<Component>> drawers;
    for (IGuiDrawer* d : m_engine.FindObjectsOfType<IGuiDrawer>()) {
        auto* c = dynamic_cast<Component*>(d);
        if (c && c->isActiveAndEnabled()) drawers.push_back(c);
    }
    for (const Ref<Component>& r : drawers) {
        Component* c = r.Get();
        if (!c || !c->isActiveAndEnabled()) continue;
        Engine::Guard(*c, "OnGUI", [&] { dynamic_cast<IGuiDrawer*>(c)->OnGUI(); });
    }

    std::vector<UiDrawCommand> immediate;
    immediate.swap(m_immediate);
    for (UiDrawCommand& c : immediate) list.Add(std::move(c));
}

}  // namespace engine
