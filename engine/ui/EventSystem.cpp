/*
 * Turns one pointer sample per Process() call into enter, exit, down, up, click and drag callbacks
 * on UI objects. Raycast() finds the topmost object under the pointer, and events then climb from
 * it to the nearest ancestor with a suitable handler. m_data carries the press and drag targets
 * from one sample to the next, while m_hoverChain remembers which objects were hovered. Within a
 * sample, hover is settled first, then press, drag and release, so a press and release in the same
 * sample still produce a click.
 */
#include "engine/ui/EventSystem.h"

#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/input/Input.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/PointerHandlers.h"

#include <algorithm>
#include <functional>

namespace engine {

namespace {

/// A non-interactable button hears nothing but the exit that ends its hover.
bool Accepts(Component& c, bool ignoreInteractable) {
    if (!c.isActiveAndEnabled()) return false;
    if (ignoreInteractable) return true;
    auto* b = dynamic_cast<Button*>(&c);
    return !b || b->interactable();
}

/// Components of g implementing I, as handles so a handler that destroys things can't leave
/// the walk holding a dangling pointer.
template <class I>
std::vector<Ref<Component>> HandlersOn(const GameObject& g, bool ignoreInteractable = false) {
    std::vector<Ref<Component>> out;
    for (auto& c : g.components())
        if (dynamic_cast<I*>(c.get()) && Accepts(*c, ignoreInteractable)) out.push_back(c.get());
    return out;
}

// Climbs through parents, so a press on a label inside a button reaches the button. Objects whose
// handlers are all refused by Accepts are passed over, and the search goes on above them.
template <class I>
GameObject* FindHandler(GameObject* start) {
    for (GameObject* g = start; g; g = g->parent())
        if (!HandlersOn<I>(*g).empty()) return g;
    return nullptr;
}

template <class I, class F>
void Execute(const std::vector<Ref<Component>>& handlers, const char* what, F call) {
    for (const Ref<Component>& r : handlers) {
        Component* c = r.Get();
        // An earlier handler in the list may have destroyed this component, so each handle is
        // resolved just before its call.
        if (!c) continue;
        Lifecycle::Guard(*c, what, [&] { call(*dynamic_cast<I*>(c)); });
    }
}

/// Sends to the first object from start upwards that handles I; returns that object.
template <class I, class F>
GameObject* ExecuteHierarchy(GameObject* start, const char* what, F call) {
    GameObject* target = FindHandler<I>(start);
    if (target) Execute<I>(HandlersOn<I>(*target), what, call);
    return target;
}

template <class I, class F>
void ExecuteOn(GameObject* target, const char* what, F call) {
    if (target) Execute<I>(HandlersOn<I>(*target), what, call);
}

}  // namespace

EventSystem::EventSystem(Engine& engine) : m_engine(engine) {}

EventSystem* EventSystem::current() {
    Engine* e = Engine::TryCurrent();
    return e ? e->FindService<EventSystem>() : nullptr;
}

PointerSample EventSystem::SampleInput() {
    PointerSample s;
    Vec3 p = Input::mousePosition();
    s.position = {p.x, p.y};
    s.held = Input::GetMouseButton(0);
    s.pressed = Input::GetMouseButtonDown(0);
    s.released = Input::GetMouseButtonUp(0);
    return s;
}

bool EventSystem::TakesPointerInput(const GameObject& object) {
    for (auto& c : object.components()) {
        // Only the component's own flag is tested; the raycasts get their objects from
        // Canvas::Walk, which has already skipped inactive ones.
        if (!c->enabled()) continue;
        if (auto* g = dynamic_cast<Graphic*>(c.get()); g && g->raycastTarget) return true;
        if (auto* b = dynamic_cast<Button*>(c.get()); b && b->interactable()) return true;
    }
    return false;
}

std::vector<GameObject*> EventSystem::RaycastAll(Vec2 point) const {
    std::vector<GameObject*> drawn;  // in drawing order
    for (Canvas* canvas : Canvas::RootCanvasesInDrawOrder(m_engine)) {
        canvas->Walk([&](GameObject& g, const RectFrame& frame) {
            if (TakesPointerInput(g) && frame.ScreenRect().Contains(point)) drawn.push_back(&g);
        });
    }
    // Drawing order puts the topmost object last, so reversing gives the front object first.
    std::reverse(drawn.begin(), drawn.end());
    return drawn;
}

GameObject* EventSystem::Raycast(Vec2 point) const {
    GameObject* top = nullptr;
    auto visit = [&](GameObject& g, const RectFrame& frame) {
        // Each later hit replaces the earlier one, so the last object drawn under the point wins
        // without building a list.
        if (TakesPointerInput(g) && frame.ScreenRect().Contains(point)) top = &g;
    };
    // Asked several times a frame: the canvas list keeps its storage, the visitor goes by reference.
    Canvas::RootCanvasesInDrawOrder(m_engine, m_canvases);
    for (Canvas* canvas : m_canvases) canvas->Walk(std::ref(visit));
    return top;
}

bool EventSystem::IsPointerOverGameObject() const {
    Vec3 p = Input::mousePosition();
    return IsPointerOverGameObject(Vec2(p.x, p.y));
}

// Compares the new chain, from the hit object up to its root, with the previous one and notifies
// only the differences. Moving between two buttons in one panel exits the first and enters the
// second, while the panel hears nothing. Exits run from the innermost object outwards, enters from
// the outermost inwards.
void EventSystem::UpdateHover(GameObject* hit) {
    std::vector<Ref<GameObject>>& chain = m_chain;
    chain.clear();
    for (GameObject* g = hit; g; g = g->parent()) chain.push_back(g);
    auto contains = [](const std::vector<Ref<GameObject>>& list, const Ref<GameObject>& r) {
        return std::find(list.begin(), list.end(), r) != list.end();
    };
    for (const Ref<GameObject>& old : m_hoverChain) {
        GameObject* g = old.Get();
        if (!g || contains(chain, old)) continue;
        // Passing true lets a button that became non-interactable while hovered still receive its
        // exit and clear its inside flag.
        Execute<IPointerExitHandler>(HandlersOn<IPointerExitHandler>(*g, true), "OnPointerExit",
                                     [&](IPointerExitHandler& h) { h.OnPointerExit(m_data); });
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        GameObject* g = it->Get();
        if (!g || contains(m_hoverChain, *it)) continue;
        Execute<IPointerEnterHandler>(HandlersOn<IPointerEnterHandler>(*g), "OnPointerEnter",
                                      [&](IPointerEnterHandler& h) { h.OnPointerEnter(m_data); });
    }
    // Swapping keeps both vectors' storage for the next sample; the old chain is cleared on the
    // next call.
    m_hoverChain.swap(chain);
}

void EventSystem::Process(const PointerSample& s) {
    // The first sample has no predecessor, so its delta is zero instead of a jump from the default
    // position.
    m_data.delta = m_hasPosition ? s.position - m_data.position : Vec2(0, 0);
    m_data.position = s.position;
    m_hasPosition = true;

    GameObject* hit = Raycast(s.position);
    m_data.pointerCurrentRaycast = hit;
    m_data.pointerEnter = hit;
    UpdateHover(hit);

    if (s.pressed) {
        m_data.pressPosition = s.position;
        m_data.eligibleForClick = true;
        m_data.dragging = false;
        m_data.rawPointerPress = hit;
        GameObject* press = ExecuteHierarchy<IPointerDownHandler>(
            hit, "OnPointerDown", [&](IPointerDownHandler& h) { h.OnPointerDown(m_data); });
        // An object that handles only clicks has no down handler, but must still be remembered as
        // pressed for the release to match it.
        if (!press) press = FindHandler<IPointerClickHandler>(hit);
        m_data.pointerPress = press;
        // The drag target is fixed at the press, so the drag stays with it even when the pointer
        // leaves it.
        m_data.pointerDrag = FindHandler<IDragHandler>(hit);
    }

    // Released is included so that a quick flick crossing the threshold in its last sample still
    // begins, and then ends, a drag.
    if ((s.held || s.released) && !m_data.pointerDrag.IsEmpty()) {
        GameObject* drag = m_data.pointerDrag.Get();
        // Distance is measured from the press position, not per sample, so slow movement adds up;
        // once dragging, returning to the start doesn't undo it.
        if (!m_data.dragging && glm::length(s.position - m_data.pressPosition) >= dragThreshold) {
            ExecuteOn<IBeginDragHandler>(drag, "OnBeginDrag", [&](IBeginDragHandler& h) { h.OnBeginDrag(m_data); });
            m_data.dragging = true;
            // A drag taken by another object (a scroll area above a button) ends the press.
            if (GameObject* press = m_data.pointerPress.Get(); press && press != drag) {
                ExecuteOn<IPointerUpHandler>(press, "OnPointerUp", [&](IPointerUpHandler& h) { h.OnPointerUp(m_data); });
                m_data.pointerPress = nullptr;
                m_data.eligibleForClick = false;
            }
        }
        // The sample that begins a drag also sends OnDrag when the pointer moved; a still pointer
        // sends none.
        if (m_data.dragging && m_data.delta != Vec2(0, 0))
            ExecuteOn<IDragHandler>(drag, "OnDrag", [&](IDragHandler& h) { h.OnDrag(m_data); });
    }

    if (s.released) {
        GameObject* press = m_data.pointerPress.Get();
        ExecuteOn<IPointerUpHandler>(press, "OnPointerUp", [&](IPointerUpHandler& h) { h.OnPointerUp(m_data); });
        GameObject* clickTarget = FindHandler<IPointerClickHandler>(hit);
        // A click needs the release to resolve to the same object as the press. Sliding off a
        // button and releasing elsewhere gives only OnPointerUp, and a drag taken over by another
        // object has already cleared the press.
        if (press && press == clickTarget && m_data.eligibleForClick)
            ExecuteOn<IPointerClickHandler>(press, "OnPointerClick", [&](IPointerClickHandler& h) { h.OnPointerClick(m_data); });
        if (m_data.dragging)
            ExecuteOn<IEndDragHandler>(m_data.pointerDrag.Get(), "OnEndDrag", [&](IEndDragHandler& h) { h.OnEndDrag(m_data); });
        // Cleared after the callbacks, so up, click and end-drag handlers still see the press
        // data, and the next press starts from a blank state.
        m_data.pointerPress = nullptr;
        m_data.rawPointerPress = nullptr;
        m_data.pointerDrag = nullptr;
        m_data.dragging = false;
        m_data.eligibleForClick = false;
    }
}

}  // namespace engine
