#pragma once
// Popups fetched by name, views shown and hidden by name, and signals sent by category and name.
#include "engine/core/Object.h"
#include "engine/ui/Signal.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Engine;
class GameObject;
class Popup;

/// Engine service. Popups are built lazily by their registered builder on the first fetch,
/// under the popup canvas, and start hidden; a popup whose objects went away (its scene was
/// unloaded) is built again on the next fetch. Every popup shown or hidden, popup button pressed,
/// view shown or hidden and signal sent goes to the trace.
class UIManager {
public:
    /// Makes the popup's root object under canvasRoot and returns it (nullptr: failed). A Popup
    /// component is added to the root when the builder did not add one.
    using PopupBuilder = std::function<GameObject*(UIManager&, GameObject& canvasRoot)>;
    using SignalHandler = std::function<void(const Signal&)>;
    /// Sorting order of the popup canvas the manager makes: over ordinary canvases.
    static constexpr int kPopupSortingOrder = 100;

    /// The engine's UI manager, made on first call (installs the UI system too).
    static UIManager& Install(Engine& engine);
    /// The live engine's UI manager, or nullptr.
    static UIManager* current();

    explicit UIManager(Engine& engine);
    UIManager(const UIManager&) = delete;

    /// Registers (or replaces) the builder for a name; a popup already built stays as it is.
    void RegisterPopup(std::string name, PopupBuilder builder);
    bool HasPopup(std::string_view name) const;
    /// The popup of that name, built (hidden) on first fetch. Unknown name or failed build: a
    /// logged error and nullptr.
    Popup* GetPopup(std::string_view name);
    /// GetPopup, then Show; nullptr as GetPopup.
    Popup* ShowPopup(std::string_view name);
    /// Hides the popup when it has been built; false for an unknown name.
    bool HidePopup(std::string_view name);
    void HideAllPopups();
    /// Popups built so far and still alive, visible or not.
    std::vector<Popup*> builtPopups() const;

    /// Root of the popup canvas: the one given to SetPopupCanvas, else a canvas made in the
    /// active scene when first needed. nullptr (logged) when no scene is loaded.
    GameObject* PopupCanvas();
    /// Uses an existing object (usually with a Canvas) as the parent of popups built from now on.
    void SetPopupCanvas(GameObject* root);

    /// Registers (or replaces) a view; it keeps its current activity until shown or hidden.
    void RegisterView(std::string name, GameObject* view);
    /// Activates the view; false (logged) for an unknown or destroyed view.
    bool ShowView(std::string_view name);
    bool HideView(std::string_view name);
    bool IsViewVisible(std::string_view name) const;
    GameObject* GetView(std::string_view name) const;

    /// Traces the signal, then hands it to the matching subscribers at once, in subscription
    /// order. A subscriber that throws is logged; the others still run. Subscribing or
    /// unsubscribing from a handler is safe (takes effect from the next signal on).
    void SendSignal(std::string_view category, std::string_view name, std::string_view message = "");
    /// Subscribes to one signal; name "*" (or empty) hears the whole category. With an owner, the
    /// subscription ends by itself once the owner is destroyed.
    SignalToken Subscribe(std::string category, std::string name, SignalHandler handler, ObjectHandle owner = {});
    SignalToken SubscribeCategory(std::string category, SignalHandler handler, ObjectHandle owner = {});
    /// False when the token is not (or no longer) subscribed.
    bool Unsubscribe(SignalToken token);
    size_t subscriberCount() const { return m_subscribers.size(); }

private:
    struct PopupEntry {
        PopupBuilder builder;
        Ref<Popup> instance;
    };
    struct Subscriber {
        uint64_t id;
        std::string category;
        std::string name;  // empty: the whole category
        SignalHandler handler;
        ObjectHandle owner;
        bool hasOwner;
    };

    Engine& m_engine;
    std::map<std::string, PopupEntry, std::less<>> m_popups;
    std::map<std::string, Ref<GameObject>, std::less<>> m_views;
    Ref<GameObject> m_popupCanvas;
    std::vector<Subscriber> m_subscribers;
    uint64_t m_nextSubscriber = 0;
};

}  // namespace engine
