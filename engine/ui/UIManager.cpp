/*
 * Keeps named popups and views and delivers signals between parts of the program. A popup is
 * registered as a builder and built on first request by GetPopup, under a shared canvas, then
 * reused while its object lives. Views are existing objects that are merely switched on and off.
 * SendSignal walks a snapshot of subscriber ids, so handlers may subscribe or unsubscribe while a
 * signal is being delivered. Popups, views and the canvas are held through Ref, and a destroyed
 * one reads as absent.
 */
#include "engine/ui/UIManager.h"

#include "engine/app/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Scene.h"
#include "engine/log/Log.h"
#include "engine/log/Trace.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Popup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"

#include <algorithm>

namespace engine {

// Can be called again: an existing manager is returned with its registrations intact.
UIManager& UIManager::Install(Engine& engine) {
    UiSystem::Install(engine);
    if (UIManager* existing = engine.FindService<UIManager>()) return *existing;
    return engine.SetService(std::make_unique<UIManager>(engine));
}

UIManager* UIManager::current() {
    Engine* e = Engine::TryCurrent();
    return e ? e->FindService<UIManager>() : nullptr;
}

UIManager::UIManager(Engine& engine) : m_engine(engine) {}

void UIManager::RegisterPopup(std::string name, PopupBuilder builder) {
    if (!builder) {
        Log::Error("UIManager: popup '" + name + "' was registered without a builder; ignored");
        return;
    }
    // Registering a name again replaces the builder but keeps a popup already built; the new
    // builder runs only once that instance is gone.
    m_popups[std::move(name)].builder = std::move(builder);
}

bool UIManager::HasPopup(std::string_view name) const { return m_popups.find(name) != m_popups.end(); }

// Returns the live instance or builds one. A failed build stores nothing, so the next call tries
// again, and a popup destroyed since its last use is rebuilt.
Popup* UIManager::GetPopup(std::string_view name) {
    auto it = m_popups.find(name);
    if (it == m_popups.end()) {
        Log::Error("UIManager: no popup named '" + std::string(name) + "' is registered");
        return nullptr;
    }
    if (Popup* built = it->second.instance.Get()) return built;

    GameObject* canvas = PopupCanvas();
    if (!canvas) return nullptr;
    GameObject* root = nullptr;
    // Copied: a builder may register popups itself.
    PopupBuilder builder = it->second.builder;
    try {
        root = builder(*this, *canvas);
    } catch (const std::exception& e) {
        Log::Error("UIManager: building popup '" + std::string(name) + "' failed: " + e.what());
        return nullptr;
    }
    if (!root) {
        Log::Error("UIManager: the builder of popup '" + std::string(name) + "' made no object");
        return nullptr;
    }
    Popup* popup = root->GetComponent<Popup>();
    // Builders may return a plain object; the component is added for them.
    if (!popup) popup = root->AddComponent<Popup>();
    popup->popupName = std::string(name);
    popup->AttachButtons();
    // Deactivated directly instead of through Hide, so building a popup neither traces
    // "popup_hidden" nor invokes onHidden.
    root->SetActive(false);  // hidden until shown
    // Looked up afresh because the builder may have changed the map since the first lookup.
    m_popups.find(name)->second.instance = popup;
    return popup;
}

Popup* UIManager::ShowPopup(std::string_view name) {
    Popup* p = GetPopup(name);
    if (p) p->Show();
    return p;
}

bool UIManager::HidePopup(std::string_view name) {
    auto it = m_popups.find(name);
    if (it == m_popups.end()) {
        Log::Error("UIManager: no popup named '" + std::string(name) + "' is registered");
        return false;
    }
    // A registered popup that was never built counts as hidden: the call succeeds without building
    // it.
    if (Popup* p = it->second.instance.Get()) p->Hide();
    return true;
}

void UIManager::HideAllPopups() {
    // The list is a separate vector, so an onHidden listener that registers a popup does not
    // disturb this loop.
    for (Popup* p : builtPopups()) p->Hide();
}

std::vector<Popup*> UIManager::builtPopups() const {
    std::vector<Popup*> out;
    for (auto& [name, entry] : m_popups)
        if (Popup* p = entry.instance.Get()) out.push_back(p);
    return out;
}

// Made on first need in the active scene. Once that canvas is destroyed, the next build creates
// another in whichever scene is then active.
GameObject* UIManager::PopupCanvas() {
    if (GameObject* existing = m_popupCanvas.Get()) return existing;
    Scene* scene = m_engine.scenes().active();
    if (!scene) {
        Log::Error("UIManager: no scene is loaded to hold the popup canvas");
        return nullptr;
    }
    GameObject* root = scene->CreateGameObject("PopupCanvas");
    root->AddComponent<RectTransform>()->Stretch();
    root->AddComponent<Canvas>()->sortingOrder = kPopupSortingOrder;
    m_popupCanvas = root;
    return root;
}

// Affects popups built from now on; those already built stay under their old canvas.
void UIManager::SetPopupCanvas(GameObject* root) { m_popupCanvas = root; }

void UIManager::RegisterView(std::string name, GameObject* view) {
    if (!view) {
        Log::Error("UIManager: view '" + name + "' was registered without an object; ignored");
        return;
    }
    m_views[std::move(name)] = view;
}

GameObject* UIManager::GetView(std::string_view name) const {
    auto it = m_views.find(name);
    return it == m_views.end() ? nullptr : it->second.Get();
}

bool UIManager::ShowView(std::string_view name) {
    GameObject* v = GetView(name);
    if (!v) {
        Log::Error("UIManager: no view named '" + std::string(name) + "' (unknown or destroyed)");
        return false;
    }
    // The trace marks a change of the view's own active flag. Under an inactive parent this still
    // returns true, though IsViewVisible answers false.
    if (!v->activeSelf()) {
        v->SetActive(true);
        Trace::Emit("view_shown", {{"view", std::string(name)}});
    }
    return true;
}

bool UIManager::HideView(std::string_view name) {
    GameObject* v = GetView(name);
    if (!v) {
        Log::Error("UIManager: no view named '" + std::string(name) + "' (unknown or destroyed)");
        return false;
    }
    if (v->activeSelf()) {
        v->SetActive(false);
        Trace::Emit("view_hidden", {{"view", std::string(name)}});
    }
    return true;
}

bool UIManager::IsViewVisible(std::string_view name) const {
    GameObject* v = GetView(name);
    return v && v->activeInHierarchy();
}

void UIManager::SendSignal(std::string_view category, std::string_view name, std::string_view message) {
    // Owns copies of the strings, so the signal stays intact even if a handler changes the text
    // the caller passed in.
    Signal signal{std::string(category), std::string(name), std::string(message)};
    Trace::Emit("signal", {{"category", signal.category}, {"name", signal.name}, {"message", signal.message}});

    // Subscribers whose owner is gone leave for good.
    std::erase_if(m_subscribers, [](const Subscriber& s) { return s.hasOwner && !ObjectRegistry::Resolve(s.owner); });
    // Ids instead of iterators or pointers, since a handler may grow or shrink m_subscribers. A
    // subscription added during delivery first hears the next signal.
    std::vector<uint64_t> ids;
    for (const Subscriber& s : m_subscribers)
        if (s.category == signal.category && (s.name.empty() || s.name == signal.name)) ids.push_back(s.id);
    for (uint64_t id : ids) {
        auto it = std::find_if(m_subscribers.begin(), m_subscribers.end(), [&](const Subscriber& s) { return s.id == id; });
        if (it == m_subscribers.end()) continue;  // unsubscribed by an earlier handler
        // The owner may have been destroyed by an earlier handler in this same delivery.
        if (it->hasOwner && !ObjectRegistry::Resolve(it->owner)) continue;
        // Copied because the handler may unsubscribe itself or add subscribers, either of which
        // can move or destroy the stored one while it runs.
        SignalHandler handler = it->handler;
        try {
            handler(signal);
        } catch (const std::exception& e) {
            // One handler's standard exception is logged and the remaining subscribers still get
            // the signal.
            Log::Exception("UIManager: a subscriber of signal " + signal.category + "/" + signal.name + " failed: " + e.what());
        }
    }
}

SignalToken UIManager::Subscribe(std::string category, std::string name, SignalHandler handler, ObjectHandle owner) {
    if (!handler) {
        Log::Error("UIManager: a subscription to " + category + "/" + name + " came without a handler; ignored");
        return {};
    }
    // An empty name matches every signal of the category, and "*" is stored that way.
    if (name == "*") name.clear();
    uint64_t id = ++m_nextSubscriber;
    // The last field records whether an owner was given: without one, the subscription lasts until
    // Unsubscribe; with one, it is dropped at the first signal sent after the owner is gone.
    m_subscribers.push_back({id, std::move(category), std::move(name), std::move(handler), owner, !owner.IsNull()});
    return {id};
}

SignalToken UIManager::SubscribeCategory(std::string category, SignalHandler handler, ObjectHandle owner) {
    return Subscribe(std::move(category), "", std::move(handler), owner);
}

bool UIManager::Unsubscribe(SignalToken token) {
    auto it = std::find_if(m_subscribers.begin(), m_subscribers.end(), [&](const Subscriber& s) { return s.id == token.id; });
    // An unknown or already removed token gives false and changes nothing.
    if (it == m_subscribers.end()) return false;
    m_subscribers.erase(it);
    return true;
}

}  // namespace engine
